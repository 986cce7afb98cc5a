// A host directory as DOS lists it: names, aliases, attributes, times.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "host/dos/dos_path.h"

namespace vor::host {

namespace {

std::optional<std::vector<std::string>> HostNames(std::string_view hostDir) {
  DIR* dir = opendir(std::string(hostDir).c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(dir);
  return names;
}

std::string Numbered(const std::string& alias, int n) {
  // alias is STEM~1 or STEM~1.EXT
  std::size_t tilde = alias.find('~');
  std::string stem = alias.substr(0, tilde);
  std::size_t dot = alias.find('.');
  std::string ext = dot == std::string::npos ? "" : alias.substr(dot);
  std::string tail = "~" + std::to_string(n);
  return stem.substr(0, 8 - std::min<std::size_t>(tail.size(), 7)) + tail + ext;
}

DosEntry FromStat(std::string dos, std::string host, const struct stat& st) {
  DosEntry e;
  e.dos = std::move(dos);
  e.host = std::move(host);
  if (S_ISDIR(st.st_mode)) {
    e.attribute = attr::Directory;
  } else {
    e.attribute = attr::Archive;
    if (!(st.st_mode & S_IWUSR)) e.attribute |= attr::ReadOnly;
    e.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
  }
  DosTimeDate(st.st_mtime, e.time, e.date);
  return e;
}

}  // namespace

std::optional<std::vector<DosName>> DosNamesOf(std::string_view hostDir) {
  auto hostNames = HostNames(hostDir);
  if (!hostNames) return std::nullopt;
  std::vector<std::string>& names = *hostNames;
  std::sort(names.begin(), names.end());

  std::vector<DosName> out;
  out.reserve(names.size());
  std::unordered_set<std::string> taken;
  taken.reserve(names.size() * 2);
  std::vector<std::size_t> pending;
  // Plain names first, so that no alias ever takes a name a host entry
  // has of its own; of a case pair the first in byte order keeps it.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (IsPlainDosName(names[i])) {
      std::string up = ShortName(names[i]);
      if (taken.insert(up).second) {
        out.push_back({std::move(up), names[i]});
        continue;
      }
    }
    pending.push_back(i);
  }
  for (std::size_t i : pending) {
    std::string alias = HashedAlias(names[i]);
    for (int n = 2; !taken.insert(alias).second; ++n) alias = Numbered(HashedAlias(names[i]), n);
    out.push_back({std::move(alias), names[i]});
  }
  std::sort(out.begin(), out.end(), [](const DosName& a, const DosName& b) { return a.dos < b.dos; });
  return out;
}

std::string DosNameIn(std::string_view hostDir, std::string_view hostName) {
  if (auto names = DosNamesOf(hostDir))
    for (const DosName& n : *names)
      if (n.host == hostName) return n.dos;
  return ShortName(hostName);
}

std::optional<DosEntry> StatEntry(std::string_view hostDir, std::string_view hostName) {
  std::string path = std::string(hostDir);
  if (path.empty() || path.back() != '/') path += '/';
  path += hostName;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FromStat(DosNameIn(hostDir, hostName), std::string(hostName), st);
}

std::optional<std::vector<DosEntry>> ListDirectory(std::string_view hostDir, bool withDots) {
  auto names = DosNamesOf(hostDir);
  if (!names) return std::nullopt;
  int dfd = open(std::string(hostDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return std::nullopt;
  std::vector<DosEntry> out;
  out.reserve(names->size() + 2);
  struct stat st;
  if (withDots) {
    for (const char* dot : {".", ".."})
      if (fstatat(dfd, dot, &st, 0) == 0) out.push_back(FromStat(dot, dot, st));
  }
  for (DosName& n : *names) {
    // An entry gone since the names were read is simply not listed.
    if (fstatat(dfd, n.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      out.push_back(FromStat(std::move(n.dos), std::move(n.host), st));
  }
  close(dfd);
  return out;
}

void DosTimeDate(std::time_t when, std::uint16_t& time, std::uint16_t& date) {
  struct tm tm {};
  localtime_r(&when, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  if (year > 2107) {
    time = (23 << 11) | (59 << 5) | 29;
    date = (127 << 9) | (12 << 5) | 31;
    return;
  }
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (std::min(tm.tm_sec, 59) / 2));
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

}  // namespace vor::host
