// The tests' way of running a program: a child that outlives its time is
// killed, and the test's output shows where each of its threads stood.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

TEST(RunProgram, AChildKilledForItsTimeLeavesItsThreadsBacktraces) {
  RunOptions options;
  options.timeout_seconds = 1;
  const RunResult run = run_program("/bin/sleep", {"1000"}, options);
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("[killed after 1 s; its threads stood at]"), std::string::npos) << run.err;
  // gdb's frames of the sleeping thread.
  EXPECT_NE(run.err.find("\n#0 "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("sleep"), std::string::npos) << run.err;
}

TEST(RunProgram, AChildThatEndsInTimeHasNoBacktraces) {
  const RunResult run = run_program("/bin/sh", {"-c", "printf out; printf err >&2"});
  EXPECT_EQ(run.out, "out");
  EXPECT_EQ(run.err, "err");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace racetrack::testing
