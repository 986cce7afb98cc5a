// A host directory as DOS lists it: names, aliases, attributes, times.

#include "host/dos/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "host/dos/dos_names.h"

namespace vor::host {

namespace {

constexpr std::size_t kParallelFrom = 4096;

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

struct Key {
  std::array<char, 12> name;  // the DOS name, padded with character 0
  std::uint32_t index;        // into the host names
};

Key MakeKey(const std::string& dos, std::uint32_t index) {
  Key k{{}, index};
  dos.copy(k.name.data(), std::min<std::size_t>(dos.size(), 12));
  return k;
}

bool SameKey(const Key& a, const Key& b) { return a.name == b.name; }

std::string KeyText(const Key& k) { return std::string(k.name.data(), strnlen(k.name.data(), 12)); }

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

  // Fixed-size keys sort fast; byte order of the keys is that of the names.
  std::vector<Key> plain, aliased;
  plain.reserve(names.size());
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    if (IsPlainDosName(names[i]))
      plain.push_back(MakeKey(ShortName(names[i]), i));
    else
      aliased.push_back(MakeKey(HashedAlias(names[i]), i));
  }
  // Ties go to the first host name in byte order.
  auto byKeyThenHost = [&](const Key& a, const Key& b) {
    int c = std::memcmp(a.name.data(), b.name.data(), a.name.size());
    return c != 0 ? c < 0 : names[a.index] < names[b.index];
  };
  std::sort(plain.begin(), plain.end(), byKeyThenHost);
  // Plain names first, so that no alias ever takes a name a host entry
  // has of its own; of a case pair the first in byte order keeps it.
  std::vector<Key> kept;
  kept.reserve(plain.size());
  for (const Key& k : plain) {
    if (!kept.empty() && SameKey(kept.back(), k))
      aliased.push_back(MakeKey(HashedAlias(names[k.index]), k.index));
    else
      kept.push_back(k);
  }
  std::sort(aliased.begin(), aliased.end(), byKeyThenHost);
  auto isKept = [&](const Key& k) {
    return std::binary_search(kept.begin(), kept.end(), k, [](const Key& a, const Key& b) {
      return std::memcmp(a.name.data(), b.name.data(), a.name.size()) < 0;
    });
  };
  // A clash of hashes, which is rare, falls back to numbering.
  bool clash = false;
  for (std::size_t i = 0; i < aliased.size() && !clash; ++i)
    clash = isKept(aliased[i]) || (i > 0 && SameKey(aliased[i - 1], aliased[i]));
  if (clash) {
    std::unordered_set<std::string> taken;
    for (const Key& k : kept) taken.insert(KeyText(k));
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < aliased.size(); ++i)
      if (isKept(aliased[i]) || !taken.insert(KeyText(aliased[i])).second) again.push_back(i);
    for (std::size_t i : again) {
      std::string first = HashedAlias(names[aliased[i].index]);
      std::string alias;
      for (int n = 2; alias.empty() || !taken.insert(alias).second; ++n) alias = Numbered(first, n);
      aliased[i] = MakeKey(alias, aliased[i].index);
    }
    std::sort(aliased.begin(), aliased.end(), byKeyThenHost);
  }

  std::vector<DosName> out;
  out.reserve(names.size());
  std::size_t a = 0, b = 0;
  while (a < kept.size() || b < aliased.size()) {
    bool takeKept = b == aliased.size() ||
                    (a < kept.size() && std::memcmp(kept[a].name.data(), aliased[b].name.data(), 12) < 0);
    const Key& k = takeKept ? kept[a++] : aliased[b++];
    out.push_back({KeyText(k), std::move(names[k.index])});
  }
  return out;
}

std::string DosNameIn(std::string_view hostDir, std::string_view hostName) {
  if (auto names = DosNamesOf(hostDir))
    for (const DosName& n : *names)
      if (n.host == hostName) return n.dos;
  return ShortName(hostName);
}

std::vector<DosName> NamesBelow(std::string_view root, std::string_view hostPath) {
  std::vector<DosName> out;
  std::string parent(root);
  std::string_view rest = hostPath.substr(root == "/" ? 0 : root.size());
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the "/"
    std::size_t sep = rest.find('/');
    std::string name(rest.substr(0, sep));
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep);
    out.push_back({DosNameIn(parent, name), name});
    parent = (parent == "/" ? "" : parent) + "/" + name;
  }
  return out;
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
  std::vector<struct stat> stats(names->size());
  std::vector<char> present(names->size());
  auto statRange = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      present[i] = fstatat(dfd, (*names)[i].host.c_str(), &stats[i], AT_SYMLINK_NOFOLLOW) == 0;
  };
  // One stat per entry is the whole cost of a large listing, and the
  // host answers them in parallel; the result is the same.
  std::size_t workers = names->size() < kParallelFrom ? 1 : std::min<std::size_t>(8, std::thread::hardware_concurrency());
  if (workers <= 1) {
    statRange(0, names->size());
  } else {
    std::vector<std::thread> pool;
    std::size_t slice = (names->size() + workers - 1) / workers;
    for (std::size_t from = 0; from < names->size(); from += slice)
      pool.emplace_back(statRange, from, std::min(names->size(), from + slice));
    for (std::thread& t : pool) t.join();
  }
  close(dfd);
  for (std::size_t i = 0; i < names->size(); ++i) {
    // An entry gone since the names were read is simply not listed.
    if (present[i]) out.push_back(FromStat(std::move((*names)[i].dos), std::move((*names)[i].host), stats[i]));
  }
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
