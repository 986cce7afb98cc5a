#include "tools/common/host_arg.h"

#include "host/dos/dos_drives.h"
#include "host/dos/dos_listing.h"
#include "host/dos/dos_resolve.h"

namespace vor::tools {

namespace fs = std::filesystem;

namespace {

std::optional<HostArg> FromResolved(const vor::host::ResolvedPath& r, std::string& error) {
  switch (r.status) {
    case vor::host::PathStatus::Ok:
      return HostArg{r.host, r.dos, r.exists, r.isDirectory};
    case vor::host::PathStatus::FileNotFound:
      error = "file not found";
      break;
    case vor::host::PathStatus::PathNotFound:
      error = "path not found";
      break;
    case vor::host::PathStatus::BadName:
      error = "invalid file name";
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<HostArg> ResolveArg(const std::string& dos_path, std::string& error) {
  return FromResolved(vor::host::ResolveForCreate(vor::host::HostDrives(), dos_path), error);
}

std::optional<HostArg> ResolveOwnDir(const std::string& dos_path, std::string& error) {
  return FromResolved(vor::host::ResolveToMake(vor::host::HostDrives(), dos_path), error);
}

std::string DosNameOf(const fs::path& host_path) {
  return vor::host::DosNameIn(host_path.parent_path().string(), host_path.filename().string());
}

std::string WithZipExtension(std::string dos_name) {
  size_t last = dos_name.find_last_of("\\:/");
  std::string base = last == std::string::npos ? dos_name : dos_name.substr(last + 1);
  if (!base.empty() && base != "." && base != ".." && base.find('.') == std::string::npos) dos_name += ".ZIP";
  return dos_name;
}

}  // namespace vor::tools
