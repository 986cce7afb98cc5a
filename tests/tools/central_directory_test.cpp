#include "tools/pkzip/central_directory.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "tools/common/zip_fields.h"

namespace vor::tools {
namespace {

// One stored entry "A" and its central directory, the end record to be added.
std::string OneEntry() {
  std::string s;
  PutLe(s, 0x04034b50, 4);
  s += std::string(22, '\0');
  PutLe(s, 1, 2);
  PutLe(s, 0, 2);
  s += "A";
  std::string cd;
  PutLe(cd, 0x02014b50, 4);
  cd += std::string(24, '\0');
  PutLe(cd, 1, 2);
  cd += std::string(12, '\0');
  PutLe(cd, 0, 4);  // the local header at 0
  cd += "A";
  return s + cd;
}

std::string EndRecord(uint64_t count, uint64_t cd_size, uint64_t cd_offset, const std::string& comment) {
  std::string e;
  PutLe(e, 0x06054b50, 4);
  PutLe(e, 0, 4);
  PutLe(e, count, 2);
  PutLe(e, count, 2);
  PutLe(e, cd_size, 4);
  PutLe(e, cd_offset, 4);
  PutLe(e, comment.size(), 2);
  return e + comment;
}

bool Read(const std::string& archive, CentralDirectory& cd, std::string& error) {
  FILE* f = tmpfile();
  fwrite(archive.data(), 1, archive.size(), f);
  fflush(f);
  bool ok = ReadCentralDirectory(fileno(f), cd, error);
  fclose(f);
  return ok;
}

TEST(ReadCentralDirectory, TakesTheEndRecordThatFitsNotOneInTheComment) {
  std::string entries = OneEntry();
  size_t cd_at = 31, cd_size = entries.size() - cd_at;
  // False end records in the comment: an empty archive's, in the middle,
  // and one whose own comment reaches the end of the file.
  for (std::string comment : {"art " + EndRecord(0, 0, 0, "") + " art", "art " + EndRecord(0, 0, 0, "x")}) {
    std::string archive = entries + EndRecord(1, cd_size, cd_at, comment);
    CentralDirectory cd;
    std::string error;
    ASSERT_TRUE(Read(archive, cd, error)) << error;
    ASSERT_EQ(cd.records.size(), 1u);
    EXPECT_EQ(cd.Name(cd.records[0]), "A");
    EXPECT_EQ(cd.end_record, entries.size());
    EXPECT_EQ(cd.comment, comment);
  }
}

TEST(ReadCentralDirectory, RefusesAFileWithoutAnEndRecord) {
  CentralDirectory cd;
  std::string error;
  EXPECT_FALSE(Read("no archive here, just text", cd, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vor::tools
