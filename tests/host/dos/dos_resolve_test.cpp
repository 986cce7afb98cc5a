/*
 * Checks how DOS paths become host paths on temporary drives: Resolve for entries that exist,
 * ResolveForCreate for names about to be written, ResolvePattern for searches, and ListDirectory
 * for what a directory shows. CurrentPlace and StartupRefusal depend on the working directory of
 * the process, so their tests move it, or map another drive, through scoped objects that end with
 * their block.
 */
#include "host/dos/dos_resolve.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/dos/dos_drives.h"
#include "host/dos/dos_listing.h"
#include "host/dos/dos_names.h"
#include "tests/support/drive_fixture.h"

namespace vor::host {
namespace {

namespace fs = std::filesystem;

class Resolver : public testing::DriveC {};

TEST_F(Resolver, ComponentsByDosNameHostNameOrCutName) {
  tmp_.Write("WORK/Long Comment.txt", "c");
  tmp_.Write("WORK/NULLFILE.PRO");
  tmp_.Write("WORK/readme.txt");
  std::string alias = HashedAlias("Long Comment.txt");
  // A component may be given as the DOS name, the alias, the host name in either case, or a longer
  // name that is cut to 8.3. Trailing blanks are dropped, and "." and ".." are worked out. Paths
  // without a drive or a leading backslash resolve because the fixture's current place is the root
  // of C.
  struct Case {
    std::string dos;
    std::string host;  // relative to the drive root
  } cases[] = {
      {"C:\\WORK\\README.TXT", "WORK/readme.txt"},
      {"c:\\work\\readme.txt", "WORK/readme.txt"},
      {"\\WORK\\README.TXT", "WORK/readme.txt"},
      {"WORK\\README.TXT", "WORK/readme.txt"},
      {"WORK/README.TXT", "WORK/readme.txt"},
      {"C:\\WORK\\" + alias, "WORK/Long Comment.txt"},
      {"C:\\WORK\\long comment.TXT", "WORK/Long Comment.txt"},
      {"C:\\WORK\\NULLFILE.PROTO", "WORK/NULLFILE.PRO"},
      {"C:\\WORK   \\README.TXT   ", "WORK/readme.txt"},
      {"C:\\WORK\\.\\..\\WORK\\README.TXT", "WORK/readme.txt"},
      {"C:\\WORK", "WORK"},
  };
  for (const Case& c : cases) {
    ResolvedPath r = Resolve(drives(), c.dos);
    EXPECT_EQ(r.status, PathStatus::Ok) << c.dos;
    EXPECT_TRUE(r.exists) << c.dos;
    EXPECT_EQ(r.host, Path(c.host)) << c.dos;
  }
  ResolvedPath r = Resolve(drives(), "c:\\work\\long comment.txt");
  // The entry was found by its host name, but the DOS path handed back uses the alias, since a
  // name with a blank is not valid 8.3.
  EXPECT_EQ(r.dos, "C:\\WORK\\" + alias);
  EXPECT_EQ(r.name, alias);

  ResolvedPath root = Resolve(drives(), "C:\\");
  EXPECT_TRUE(root.exists && root.isDirectory);
  EXPECT_EQ(root.host, tmp_.path().string());
  EXPECT_EQ(root.dos, "C:\\");
}

TEST_F(Resolver, FileNotFoundPathNotFoundBadName) {
  tmp_.Write("WORK/A.TXT");
  // Only a missing last component is FileNotFound. A missing directory, a file used as a
  // directory, a step above the root and an unknown drive are all PathNotFound, and a path of
  // nothing but blanks is BadName.
  struct Case {
    const char* dos;
    PathStatus status;
  } cases[] = {
      {"C:\\WORK\\B.TXT", PathStatus::FileNotFound},
      {"C:\\NOPE\\A.TXT", PathStatus::PathNotFound},
      {"C:\\WORK\\A.TXT\\X", PathStatus::PathNotFound},
      {"C:\\..\\WORK", PathStatus::PathNotFound},
      {"Q:\\A.TXT", PathStatus::PathNotFound},
      {"", PathStatus::BadName},
      {"   ", PathStatus::BadName},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(drives(), c.dos).status, c.status) << c.dos;
}

TEST_F(Resolver, NewNamesAreUpperCase83AndForbiddenOnesRefused) {
  // The directory is lower case on the host, so the host path must keep "work" while the DOS path
  // says WORK. Only the new last component is put in upper case and cut.
  fs::create_directory(tmp_.path() / "work");
  ResolvedPath r = ResolveForCreate(drives(), "C:\\WORK\\nullfile.proto");
  EXPECT_EQ(r.status, PathStatus::Ok);
  EXPECT_FALSE(r.exists);
  EXPECT_EQ(r.host, Path("work/NULLFILE.PRO"));
  EXPECT_EQ(r.dos, "C:\\WORK\\NULLFILE.PRO");
  for (const char* bad : {"C:\\WORK\\A B", "C:\\WORK\\A+B", "C:\\WORK\\A?", "C:\\WORK\\A.B.C", "C:\\WORK\\"})
    EXPECT_EQ(ResolveForCreate(drives(), bad).status, PathStatus::BadName) << bad;
  EXPECT_EQ(ResolveForCreate(drives(), "C:\\NOPE\\A").status, PathStatus::PathNotFound);
}

// A name to be written that is there in mixed case is that entry, as the
// tools meet an archive listed as MIXED.ZIP: never a new twin beside it.
TEST_F(Resolver, AMixedCaseEntryIsWhatAWriteMeets) {
  tmp_.Write("WORK/Mixed.Zip");
  tmp_.Write("WORK/Vor.Pro");
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\WORK\\MIXED.ZIP", "Mixed.Zip"}, {"C:\\WORK\\mixed.zip", "Mixed.Zip"}, {"C:\\WORK\\VOR.PRO", "Vor.Pro"}};
  for (const auto& [dos, host] : cases) {
    ResolvedPath r = ResolveForCreate(drives(), dos);
    EXPECT_EQ(r.status, PathStatus::Ok) << dos;
    EXPECT_TRUE(r.exists) << dos;
    // The host spelling shows that the existing entry was taken; a new name would have come out as
    // MIXED.ZIP.
    EXPECT_EQ(r.hostName, host) << dos;
  }
}

TEST_F(Resolver, BlanksAtTheEndOfTwelveCharacterComponents) {
  tmp_.Write("WORK/VRO-DIR/A/X.TXT");
  // Seven characters with five blanks, and one with eleven, both fill the twelve places of a full
  // 8.3 name.
  std::string padded = "C:\\WORK\\VRO-DIR" + std::string(5, ' ') + "\\A" + std::string(11, ' ') + "\\*.*";
  ResolvedPattern a = ResolvePattern(drives(), padded);
  ResolvedPattern b = ResolvePattern(drives(), "C:\\WORK\\VRO-DIR\\A\\*.*");
  ASSERT_EQ(a.status, PathStatus::Ok);
  EXPECT_EQ(a.hostDir, b.hostDir);
  EXPECT_EQ(a.pattern, "*.*");
  EXPECT_EQ(a.place.Text(), "C:\\WORK\\VRO-DIR\\A");
}

TEST_F(Resolver, CurrentPlaceAndStartupRefusal) {
  auto place = CurrentPlace(drives());
  ASSERT_TRUE(place);
  EXPECT_EQ(place->Text(), "C:\\");
  // An empty string means there is no reason to refuse.
  EXPECT_EQ(StartupRefusal(drives()), "");

  fs::create_directories(tmp_.path() / "My Work" / "zips");
  {
    testing::ChangeDir in(tmp_.path() / "My Work" / "zips");
    // Each level of the place is shown under its DOS name: "My Work" needs an alias because of the
    // blank, and "zips" only needs upper case.
    EXPECT_EQ(CurrentPlace(drives())->Text(), "C:\\" + HashedAlias("My Work") + "\\ZIPS");
    EXPECT_EQ(Resolve(drives(), "..\\ZIPS").host, Path("My Work/zips"));
  }
  // 8 levels of 8 characters: 71 characters after "C:\".
  fs::path deep = tmp_.path();
  for (int i = 0; i < 8; ++i) deep /= "ABCDEFGH";
  fs::create_directories(deep);
  {
    testing::ChangeDir in(deep);
    std::string why = StartupRefusal(drives());
    EXPECT_NE(why.find("VOR_DRIVE_C"), std::string::npos) << why;
    // The message has to fit on one line.
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
  // Outside every drive.
  testing::ScopedDrive outside('C', tmp_.path() / "My Work");
  // C now begins at "My Work", and the working directory is above it, so no drive holds the
  // current place.
  std::string why = StartupRefusal(drives());
  EXPECT_NE(why.find("VOR_DRIVE_C"), std::string::npos) << why;
}

TEST_F(Resolver, DriveRootsThroughLinksAndFurtherDrives) {
  fs::create_directories(tmp_.path() / "real" / "d");
  fs::create_directory_symlink(tmp_.path() / "real", tmp_.path() / "link");
  {
    testing::ScopedDrive linked('D', tmp_.path() / "link");
    const Drive* d = drives().Find('d');
    ASSERT_TRUE(d);
    // The root is stored with the link resolved. The system reports the working directory without
    // links, so a root that kept the link would not match it.
    EXPECT_EQ(d->root, Path("real"));
    {
      testing::ChangeDir in(tmp_.path() / "real" / "d");
      // The longest root wins: D:\D, not C:\REAL\D.
      EXPECT_EQ(CurrentPlace(drives())->Text(), "D:\\D");
    }
    EXPECT_EQ(Resolve(drives(), "D:\\D").host, Path("real/d"));
  }
  // The mapping ended with the block, so D is unknown again.
  EXPECT_FALSE(drives().Find('D'));
}

TEST_F(Resolver, ListingAttributesOrderAndLinks) {
  tmp_.Write("SUB/b.txt", "12345");
  tmp_.Write("SUB/A.TXT");
  tmp_.Write("SUB/RO.TXT");
  // No write permission is left, which the listing shows as the read-only attribute.
  fs::permissions(tmp_.path() / "SUB/RO.TXT", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(tmp_.path() / "SUB/DIR");
  fs::create_directory_symlink(tmp_.path() / "SUB/DIR", tmp_.path() / "SUB/LINK");
  auto list = ListDirectory(Path("SUB"), true);
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (auto& e : *list) names.push_back(e.dos);
  // The order follows the DOS names, so b.txt stands second among the files; by host bytes its
  // lower-case name would come last.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "DIR", "LINK", "RO.TXT"}));
  EXPECT_EQ((*list)[0].attribute, attr::Directory);
  EXPECT_EQ((*list)[2].attribute, attr::Archive);
  EXPECT_EQ((*list)[3].size, 5u);
  EXPECT_EQ((*list)[4].attribute, attr::Directory);
  // A link to a directory is listed without the directory bit, unlike DIR itself.
  EXPECT_EQ((*list)[5].attribute & attr::Directory, 0);
  EXPECT_EQ((*list)[6].attribute, attr::Archive | attr::ReadOnly);
}

}  // namespace
}  // namespace vor::host
