#include "host/scan_daemon/clamav_library.h"

#include <dlfcn.h>

namespace vor::host {

namespace {

template <typename F>
bool Bind(void* lib, const char* name, F& to) {
  to = reinterpret_cast<F>(dlsym(lib, name));
  return to != nullptr;
}

}  // namespace

const ClamAvLibrary* ClamAv(std::string& error) {
  static ClamAvLibrary library;
  static std::string failure;
  static const bool ok = [] {
    void* lib = dlopen(VOR_LIBCLAMAV_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      failure = why ? why : VOR_LIBCLAMAV_SONAME " cannot be opened";
      return false;
    }
    ClamAvLibrary& l = library;
    if (Bind(lib, "cl_init", l.init) && Bind(lib, "cl_set_clcb_msg", l.set_message_callback) &&
        Bind(lib, "cl_engine_new", l.engine_new) && Bind(lib, "cl_engine_set_num", l.engine_set_num) &&
        Bind(lib, "cl_load", l.load) && Bind(lib, "cl_engine_compile", l.engine_compile) &&
        Bind(lib, "cl_engine_free", l.engine_free) && Bind(lib, "cl_scandesc", l.scandesc) &&
        Bind(lib, "cl_strerror", l.strerror) && Bind(lib, "cl_retdbdir", l.retdbdir))
      return true;
    failure = std::string(VOR_LIBCLAMAV_SONAME " lacks a function: ") + dlerror();
    return false;
  }();
  if (!ok) error = "the scanning engine cannot be loaded (" + failure + ")";
  return ok ? &library : nullptr;
}

}  // namespace vor::host
