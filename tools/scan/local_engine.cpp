/*
 * Runs libclamav inside this process through a table of library functions. Load does the work in a
 * fixed order: initialize, create the engine, set the limits, load the signatures, compile. Only a
 * compiled engine is handed out, and Scan then uses it for one descriptor at a time. The shared
 * limits are matched to engine settings by their option names.
 */
#include "tools/scan/local_engine.h"

#include <clamav.h>

#include <cstring>

#include "host/scan_daemon/clamav_library.h"
#include "host/scan_daemon/scan_limits.h"

namespace vor::tools {

namespace {

// libclamav's own messages would only clutter the scan's screen.
void Quiet(enum cl_msg, const char*, const char*, void*) {}

// Ties a limit's option name to the number under which libclamav knows the same setting.
struct EngineField {
  const char* option;
  cl_engine_field field;
};

constexpr EngineField kFields[] = {
    {"MaxFileSize", CL_ENGINE_MAX_FILESIZE},
    {"MaxScanSize", CL_ENGINE_MAX_SCANSIZE},
    {"MaxScanTime", CL_ENGINE_MAX_SCANTIME},
    {"MaxRecursion", CL_ENGINE_MAX_RECURSION},
    {"MaxFiles", CL_ENGINE_MAX_FILES},
    {"MaxEmbeddedPE", CL_ENGINE_MAX_EMBEDDEDPE},
    {"MaxHTMLNormalize", CL_ENGINE_MAX_HTMLNORMALIZE},
    {"MaxHTMLNoTags", CL_ENGINE_MAX_HTMLNOTAGS},
    {"MaxScriptNormalize", CL_ENGINE_MAX_SCRIPTNORMALIZE},
    {"MaxZipTypeRcg", CL_ENGINE_MAX_ZIPTYPERCG},
    {"MaxPartitions", CL_ENGINE_MAX_PARTITIONS},
    {"MaxIconsPE", CL_ENGINE_MAX_ICONSPE},
    {"MaxRecHWP3", CL_ENGINE_MAX_RECHWP3},
    {"PCREMatchLimit", CL_ENGINE_PCRE_MATCH_LIMIT},
    {"PCRERecMatchLimit", CL_ENGINE_PCRE_RECMATCH_LIMIT},
    {"PCREMaxFileSize", CL_ENGINE_PCRE_MAX_FILESIZE},
};

// Null when the table has no such name. The comparison is exact, including case.
const EngineField* FieldFor(const char* option) {
  for (const auto& f : kFields)
    if (std::strcmp(f.option, option) == 0) return &f;
  return nullptr;
}

}  // namespace

// Lets a caller find out, without loading an engine, whether Load would fail on a limit that has
// no entry in kFields.
bool EngineKnowsEveryLimit() {
  for (const auto& limit : vor::host::kScanLimits)
    if (!FieldFor(limit.option)) return false;
  return true;
}

std::unique_ptr<LocalEngine> LocalEngine::Load(const std::string& database, std::string& error) {
  const vor::host::ClamAvLibrary* clamav = vor::host::ClamAv(error);
  if (!clamav) return nullptr;
  clamav->set_message_callback(Quiet);
  if (clamav->init(CL_INIT_DEFAULT) != CL_SUCCESS) {
    error = "the scanning engine cannot start";
    return nullptr;
  }
  // Owned from here on, so each early return below frees the engine through the destructor. The
  // constructor is private, which rules out make_unique.
  std::unique_ptr<LocalEngine> e(new LocalEngine);
  e->clamav_ = clamav;
  e->engine_ = clamav->engine_new();
  if (!e->engine_) {
    error = "the scanning engine cannot start";
    return nullptr;
  }
  for (const auto& limit : vor::host::kScanLimits) {
    const EngineField* f = FieldFor(limit.option);
    // A limit that is unknown or refused stops the load; otherwise this engine would scan under
    // other limits than the shared table gives.
    if (!f || clamav->engine_set_num(e->engine_, f->field, static_cast<long long>(limit.value)) != CL_SUCCESS) {
      error = std::string("the scanning engine refuses its limit ") + limit.option;
      return nullptr;
    }
  }
  cl_error_t r = clamav->load(database.c_str(), e->engine_, &e->signatures_, CL_DB_STDOPT);
  // Success alone is not enough: a load can succeed and still bring in no signature.
  if (r != CL_SUCCESS || e->signatures_ == 0) {
    error = "no virus signatures loaded from " + database +
            ": install them with freshclam, or set VOR_SCAN_DB to a signature file or directory";
    return nullptr;
  }
  // Must come after the last signature is loaded and before the first scan; libclamav cannot scan
  // with an engine that is not compiled.
  if (clamav->engine_compile(e->engine_) != CL_SUCCESS) {
    error =
        "the signatures in " + database + " cannot be used (set VOR_SCAN_DB to another signature file or directory)";
    return nullptr;
  }
  return e;
}

LocalEngine::~LocalEngine() {
  // Null when Load failed before or while creating the engine.
  if (engine_) clamav_->engine_free(engine_);
}

std::uint64_t LocalEngine::max_file_size() const { return vor::host::kLargestScannableFile; }

Verdict LocalEngine::Scan(int fd, const std::string& path) {
  cl_scan_options options{};
  // All bits set: every parser for file formats is switched on.
  options.parse = ~0u;
  // Makes libclamav report a file that passes a limit as a detection instead of as clean. The
  // caller tells such a detection from a real one by its name.
  options.heuristic = CL_SCAN_HEURISTIC_EXCEEDS_MAX;
  const char* name = nullptr;
  unsigned long scanned = 0;
  // The descriptor is what gets scanned; the path only accompanies it.
  cl_error_t r = clamav_->scandesc(fd, path.c_str(), &name, &scanned, engine_, &options);
  if (r == CL_VIRUS) return {Verdict::Infected, name ? name : "unknown"};
  if (r == CL_CLEAN) return {Verdict::Clean, ""};
  // Timeouts, read failures and other result codes end here, so nothing but CL_CLEAN counts as
  // clean.
  return {Verdict::Error, clamav_->strerror(r)};
}

}  // namespace vor::tools
