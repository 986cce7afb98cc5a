#include "tools/pkzip/end_record.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace vor::tools {
namespace {

std::string Contents(int fd) {
  std::string s(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
  pread(fd, s.data(), s.size(), 0);
  return s;
}

TEST(WriteRawComment, ReplacesTheCommentAfterTheLastEndRecord) {
  FILE* f = tmpfile();
  int fd = fileno(f);
  // A comment that itself holds an end record's signature.
  std::string first = "old PK\x05\x06 comment";
  std::string archive = "data" + EmptyEndRecord();
  archive[4 + 20] = static_cast<char>(first.size());
  archive += first;
  ASSERT_EQ(write(fd, archive.data(), archive.size()), static_cast<ssize_t>(archive.size()));
  std::string art = "\x1b[31m\xDB\xB0\r\n";
  std::string err;
  ASSERT_TRUE(WriteRawComment(fd, art, err)) << err;
  std::string expect = "data" + EmptyEndRecord();
  expect[4 + 20] = static_cast<char>(art.size());
  EXPECT_EQ(Contents(fd), expect + art);
  ASSERT_TRUE(WriteRawComment(fd, "", err));
  EXPECT_EQ(Contents(fd), "data" + EmptyEndRecord());
  EXPECT_FALSE(WriteRawComment(fd, std::string(65536, 'x'), err));
  fclose(f);
}

TEST(WriteRawComment, RefusesAFileWithoutAnEndRecord) {
  FILE* f = tmpfile();
  fputs("no archive here", f);
  fflush(f);
  std::string err;
  EXPECT_FALSE(WriteRawComment(fileno(f), "x", err));
  fclose(f);
}

}  // namespace
}  // namespace vor::tools
