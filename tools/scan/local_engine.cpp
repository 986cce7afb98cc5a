#include "tools/scan/local_engine.h"

#include <clamav.h>

#include <cstdlib>

namespace vor::tools {

namespace {

// libclamav's own messages would only clutter the scan's screen.
void Quiet(enum cl_msg, const char*, const char*, void*) {}

}  // namespace

std::string SignatureLocation() {
  const char* db = std::getenv("VOR_SCAN_DB");
  return db && *db ? db : cl_retdbdir();
}

std::unique_ptr<LocalEngine> LocalEngine::Load(const std::string& database, std::string& error) {
  cl_set_clcb_msg(Quiet);
  if (cl_init(CL_INIT_DEFAULT) != CL_SUCCESS) {
    error = "the scanning engine cannot start";
    return nullptr;
  }
  std::unique_ptr<LocalEngine> e(new LocalEngine);
  e->engine_ = cl_engine_new();
  if (!e->engine_) {
    error = "the scanning engine cannot start";
    return nullptr;
  }
  cl_error_t r = cl_load(database.c_str(), e->engine_, &e->signatures_, CL_DB_STDOPT);
  if (r != CL_SUCCESS || e->signatures_ == 0) {
    error = "no virus signatures loaded from " + database + " (set VOR_SCAN_DB to a signature file or directory)";
    return nullptr;
  }
  if (cl_engine_compile(e->engine_) != CL_SUCCESS) {
    error = "the signatures in " + database + " cannot be used (set VOR_SCAN_DB to another signature file or directory)";
    return nullptr;
  }
  return e;
}

LocalEngine::~LocalEngine() {
  if (engine_) cl_engine_free(engine_);
}

Verdict LocalEngine::Scan(int fd, const std::string& path) {
  cl_scan_options options{};
  options.parse = ~0u;
  const char* name = nullptr;
  unsigned long scanned = 0;
  cl_error_t r = cl_scandesc(fd, path.c_str(), &name, &scanned, engine_, &options);
  if (r == CL_VIRUS) return {Verdict::Infected, name ? name : "unknown"};
  if (r == CL_CLEAN) return {Verdict::Clean, ""};
  return {Verdict::Error, cl_strerror(r)};
}

}  // namespace vor::tools
