// Every way the run can end comes out as one Ending: nothing escapes.

#include "control/run_to_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "control/trap.h"
#include "control/vor.h"
#include "host/exit/interrupted.h"

namespace vor {
namespace {

// Each row throws from the run, or just returns, and lists the complete Ending expected for it.
TEST(RunToEnd, EveryEndIsOneEndingWithItsStatusAndReport) {
  struct Case {
    const char* what;
    std::function<void()> run;
    // A ProgramEnd brings its own status. A signal gives 128 plus its number, so 15 becomes 143
    // and 1 becomes 129. The other rows all end with 2.
    int status;
    // Set for the ProgramEnd with status 0, but not for the one with status 1 and a report.
    bool ownEnd;
    // Off for the two signals, on for every other row, failures included.
    bool showLast;
    int signal;
    std::string report;
  };
  const Case cases[] = {
      {"the program's own end", [] { throw ProgramEnd{0}; }, 0, true, true, 0, ""},
      {"a refusal after the screen was taken",
       [] {
         throw ProgramEnd{1, "vor: C:\\X is gone"};
       },
       1, false, true, 0, "vor: C:\\X is gone"},
      {"a fatal stop", [] { throw FatalStop(75, 53); }, 2, false, true, 0,
       "VOR: fatal error 75 (Path/file access error) while handling error 53 (File not found!)"},
      {"SIGTERM", [] { throw host::Interrupted{15}; }, 128 + 15, false, false, 15, ""},
      {"SIGHUP", [] { throw host::Interrupted{1}; }, 128 + 1, false, false, 1, ""},
      {"an exception of the library",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread"); }, 2,
       false, true, 0, "VOR: stopped by an unexpected failure: thread: Resource temporarily unavailable"},
      {"something that is no exception class", [] { throw 7; }, 2, false, true, 0,
       "VOR: stopped by an unexpected failure"},
      {"a run that returns", [] {}, 2, false, true, 0, "VOR: the run ended without an end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ending end;
    // If an exception did escape, the test stops here instead of comparing an Ending that was
    // never filled.
    ASSERT_NO_THROW(end = RunToEnd(c.run));
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(end.ownEnd, c.ownEnd);
    EXPECT_EQ(end.showLast, c.showLast);
    EXPECT_EQ(end.signal, c.signal);
    EXPECT_EQ(end.report, c.report);
  }
}

}  // namespace
}  // namespace vor
