#pragma once
// libclamav, opened on first use. Linking it would cost every SCAN the
// loading of a large library even when a daemon does the scanning, which
// is most of a SCAN's time then; only the engine in process needs it.

#include <clamav.h>

#include <string>

namespace vor::host {

struct ClamAvLibrary {
  decltype(&::cl_init) init;
  decltype(&::cl_set_clcb_msg) set_message_callback;
  decltype(&::cl_engine_new) engine_new;
  decltype(&::cl_engine_set_num) engine_set_num;
  decltype(&::cl_load) load;
  decltype(&::cl_engine_compile) engine_compile;
  decltype(&::cl_engine_free) engine_free;
  decltype(&::cl_scandesc) scandesc;
  decltype(&::cl_strerror) strerror;
  decltype(&::cl_retdbdir) retdbdir;
};

// The library, or nothing with `error` saying why it cannot be opened.
const ClamAvLibrary* ClamAv(std::string& error);

}  // namespace vor::host
