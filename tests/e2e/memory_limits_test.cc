// The programs under an address-space limit (a POSIX rlimit, so not among the
// end-to-end suites that also run the Windows build under wine): solve needs
// memory sized to its map and gives the same answer under every limit as one
// queue gives, its levels shared or not; draw running out of
// memory prints the message and leaves the picture alone; test checks a
// route of any length in constant memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"

namespace racetrack::testing {
namespace {

constexpr char kOldPicture[] = "an older picture";

constexpr unsigned long long kMiB = 1 << 20;

TEST(SolveMemory, TheCrashExampleIn8MiB) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  const std::string route = dir.file("crash.route");
  RunOptions options;
  options.address_space_limit = 8 * kMiB;
  expect_silent(run_program(solve_binary(), {crash_map(), route}, options));
  EXPECT_EQ(read_file(route), read_file(crash_route()));
}

// solve, with its levels shared among `threads` threads from `from_level`
// on, or with one queue for 1, under an address-space limit.
RunResult forced_solve(int threads, int from_level, const std::string& map,
                       const std::string& route, unsigned long long limit,
                       const std::string& report = "") {
  RunOptions options;
  options.address_space_limit = limit;
  std::vector<std::string> args = {std::to_string(threads), std::to_string(from_level), map, route};
  if (!report.empty()) args.push_back(report);
  return run_program(RACETRACK_FORCED_SEARCH_BINARY, args, options);
}

// The open 255 x 255 map, its goal in the far corner: the smallest limit at
// which one queue finds the route, to 64 KiB, then the same route at every
// step up to 1 GiB with the levels shared among 2, 7 and 14 threads. Near the
// smallest limit there is no room to spare for the shared levels, so the
// search keeps to one queue from the start; higher up the levels are shared
// and never run out. Below it, the message, and an old route file kept.
TEST(SolveMemory, TheSameRouteUnderEveryLimitThatOneQueueFitsIn) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  const std::string map = dir.write("far.map", open_map(255, 255, true));
  const std::string route = dir.file("far.route");
  expect_silent(forced_solve(1, 0, map, route, 0));
  const std::string expected = read_file(route);
  auto gives_route = [&](const RunResult& r) {
    return r.out.empty() && r.err.empty() && r.status == 0 && read_file(route) == expected;
  };
  unsigned long long low = 16 * kMiB, high = 1024 * kMiB;  // fails, works
  ASSERT_TRUE(gives_route(forced_solve(1, 0, map, route, high)));
  while (high - low > 64 * 1024) {
    const unsigned long long mid = low + (high - low) / 2;
    write_file(route, "");
    (gives_route(forced_solve(1, 0, map, route, mid)) ? high : low) = mid;
  }
  const unsigned long long smallest = high;
  std::vector<unsigned long long> limits;
  for (unsigned long long extra = 0; extra < 64 * kMiB; extra = extra * 2 + kMiB / 2) {
    limits.push_back(smallest + extra);
  }
  for (unsigned long long limit = 128 * kMiB; limit <= 1024 * kMiB; limit += 64 * kMiB) {
    if (limit > limits.back()) limits.push_back(limit);
  }
  const std::string report = dir.file("report");
  int one_queue = 0;
  for (const auto& [threads, from_level] : {std::pair{2, 0}, {7, 10}, {14, 3}}) {
    for (unsigned long long limit : limits) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(limit / 1024) + " KiB");
      write_file(route, "");
      write_file(report, "");
      RunResult r = forced_solve(threads, from_level, map, route, limit, report);
      EXPECT_TRUE(gives_route(r)) << r.out << r.err;
      const std::string done = read_file(report);
      EXPECT_TRUE(done == "0 0\n" || done == std::to_string(threads) + " 0\n") << done;
      one_queue += done == "0 0\n";
      if (limit >= 512 * kMiB) {
        EXPECT_EQ(done, std::to_string(threads) + " 0\n") << "room to share to the end";
      }
    }
  }
  // Near the smallest limit the shared levels have no room to spare: one
  // queue from the start is what gives the route there.
  EXPECT_GT(one_queue, 0);
  write_file(route, kOldPicture);
  for (int threads : {1, 14}) {
    expect_printed(forced_solve(threads, 3, map, route, high - kMiB), "Nedostatek pameti!");
    EXPECT_EQ(read_file(route), kOldPicture);
  }
}

// The open 255 x 255 map without a goal (the whole state space, no route)
// and with its goal in the far corner: at the smallest limit at which one
// queue gives its answer (found to 16 KiB), just below and just above it, 3
// and 15 threads, as a program run on that many CPUs shares the levels, print
// the same line and leave the same route file as one queue: the message
// where one queue runs out too. A shared search that ran out there and
// started again with one queue found less room than a fresh one, the heap
// fragmented by its threads, and ran out.
TEST(SolveMemory, AroundTheSmallestLimitOfOneQueueEveryThreadCountGivesItsAnswer) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  const std::string route = dir.file("open.route");
  for (const bool with_goal : {false, true}) {
    SCOPED_TRACE(with_goal ? "goal in the far corner" : "no goal");
    const std::string map = dir.write("open.map", open_map(255, 255, with_goal));
    // What a run prints, and the route file it leaves in place of an old one.
    auto answer = [&](int threads, unsigned long long limit) {
      write_file(route, kOldPicture);
      const RunResult r = forced_solve(threads, -1, map, route, limit);
      return r.out + "|" + r.err + "|" + std::to_string(r.status) + "|" + read_file(route);
    };
    const std::string wanted = answer(1, 0);
    // One queue fails at low and gives its answer at high.
    unsigned long long low = 64 * kMiB, high = 192 * kMiB;
    std::string at_low = answer(1, low);
    ASSERT_NE(at_low, wanted);
    while (high - low > 16 * 1024) {
      const unsigned long long mid = low + (high - low) / 2;
      std::string got = answer(1, mid);
      if (got == wanted) {
        high = mid;
      } else {
        low = mid;
        at_low = std::move(got);
      }
    }
    ASSERT_LT(high, 192 * kMiB) << "one queue needs more than 192 MiB";
    const unsigned long long above = high + 64 * 1024;
    for (const auto& [limit, one] :
         {std::pair{low, at_low}, {high, wanted}, {above, answer(1, above)}}) {
      for (int threads : {3, 15}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(limit / 1024) +
                     " KiB");
        EXPECT_EQ(answer(threads, limit), one);
      }
    }
  }
}

// Just above the address space in which the system's loader can start the
// programs, the C++ runtime has too little memory to throw even the
// exception that tells of it. Every limit from there up to 1 MiB more gives
// the memory message or the program's own result, with status 0 and nothing
// on standard error.
TEST(StartUpMemory, EveryLimitAboveWhatTheLoaderNeedsGivesTheMessageOrTheResult) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  const std::string map = crash_map();
  const std::string route = crash_route();
  const std::string out_route = dir.file("out.route");
  const std::string picture = dir.file("out.svg");
  struct Program {
    std::string binary;
    std::vector<std::string> args;
    std::string result;  // printed on success
  };
  for (const Program& p :
       {Program{solve_binary(), {map, out_route}, ""},
        Program{test_binary(), {map, route}, "Trasa je v poradku, ma 6 kroku.\r\n"},
        Program{draw_binary(), {map, route, picture}, ""}}) {
    SCOPED_TRACE(p.binary);
    auto run = [&](unsigned long long limit) {
      RunOptions options;
      options.address_space_limit = limit;
      return run_program(p.binary, p.args, options);
    };
    // The loader's own failure ends the program with status 127.
    unsigned long long low = kMiB, high = 256 * kMiB;  // not started, started
    ASSERT_NE(run(high).status, 127);
    while (high - low > 4096) {
      const unsigned long long mid = (low + high) / 2 / 4096 * 4096;
      (run(mid).status == 127 ? low : high) = mid;
    }
    int messages = 0;
    for (unsigned long long limit = high; limit < high + kMiB; limit += 4096) {
      SCOPED_TRACE(std::to_string(limit / 1024) + " KiB");
      const RunResult r = run(limit);
      if (r.status == 127) continue;  // the loader again, a few pages up
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(r.out == "Nedostatek pameti!\r\n" || r.out == p.result) << r.out;
      messages += r.out == "Nedostatek pameti!\r\n";
    }
    EXPECT_GT(messages, 0) << "the limits tried did not reach the start of the program";
  }
  EXPECT_EQ(read_file(out_route), read_file(route));
}

TEST(DrawMemory, RunningOutOfMemoryPrintsTheMessageAndWritesNoPicture) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  // The picture of this route is tiny; holding its four million steps is not.
  std::string route_text;
  for (int i = 0; i < 4'000'000; ++i) route_text += "0,0 ";
  std::string map = dir.write("tiny.map", "sc\n");
  std::string route = dir.write("long.route", route_text);
  std::string picture = dir.write("long.svg", kOldPicture);
  RunOptions options;
  options.address_space_limit = 32ull << 20;
  expect_printed(run_program(draw_binary(), {map, route, picture}, options), "Nedostatek pameti!");
  EXPECT_EQ(read_file(picture), kOldPicture);
}

// A route of a hundred million steps (650 MB) is checked in 32 MiB of address
// space, far less than its steps would take to hold. It rocks between the
// start and the goal and ends on the goal.
TEST(TestProgramOnALongRoute, HundredMillionStepsIn32MiB) {
  constexpr long long kSteps = 100'000'000;
  const std::string kFour = "1, 0\r\n-1, 0\r\n-1, 0\r\n1, 0\r\n";
  // Onto the goal, then three crashes into the edge beyond it.
  const std::string kLast = "1, 0\r\n0, 0\r\n0, 0\r\n0, 0\r\n";
  TempDir dir;
  std::string map = dir.write("track.map", "sc\n");
  std::string route = dir.file("long.route");
  {
    std::FILE* out = std::fopen(route.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const long long kPerBlock = 1 << 16;  // steps in one block of kFour
    const std::string block = repeat(kFour, kPerBlock / 4);
    bool ok = true;
    for (long long written = 0; written < kSteps - 4; written += kPerBlock) {
      std::size_t n = static_cast<std::size_t>(std::min(kPerBlock, kSteps - 4 - written)) / 4;
      ok = ok && std::fwrite(block.data(), kFour.size(), n, out) == n;
    }
    ok = ok && std::fwrite(kLast.data(), 1, kLast.size(), out) == kLast.size();
    ASSERT_EQ(std::fclose(out), 0);
    ASSERT_TRUE(ok) << "writing " << route << " failed (650 MB are needed)";
  }
  ASSERT_EQ(std::filesystem::file_size(route), (kSteps - 4) / 4 * kFour.size() + kLast.size());
  RunOptions options;
  options.address_space_limit = address_space_limits_work() ? 32ull << 20 : 0;
  options.timeout_seconds = 300;
  expect_printed(run_program(test_binary(), {map, route}, options),
                 "Trasa je v poradku, ma 100000000 kroku.");
}

}  // namespace
}  // namespace racetrack::testing
