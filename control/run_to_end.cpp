#include "control/run_to_end.h"

#include <exception>

#include "control/trap.h"
#include "control/vor.h"
#include "host/exit/interrupted.h"

namespace vor {

namespace {

Ending Abnormal(int status, std::string report) {
  Ending end;
  end.status = status;
  end.ownEnd = false;
  end.report = std::move(report);
  return end;
}

}  // namespace

Ending RunToEnd(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProgramEnd& end) {
    Ending e;
    e.status = end.status;
    e.ownEnd = end.status == 0;
    e.report = end.message;
    return e;
  } catch (const FatalStop& stop) {
    return Abnormal(2, std::string("VOR: ") + stop.what());
  } catch (const host::Interrupted& interrupted) {
    Ending e = Abnormal(128 + interrupted.signal, "");
    e.signal = interrupted.signal;
    e.showLast = false;
    return e;
  } catch (const std::exception& e) {
    return Abnormal(2, std::string("VOR: stopped by an unexpected failure: ") + e.what());
  } catch (...) {
    return Abnormal(2, "VOR: stopped by an unexpected failure");
  }
  return Abnormal(2, "VOR: the run ended without an end");
}

}  // namespace vor
