// The programs under an address-space limit (a POSIX rlimit, so not among the
// end-to-end suites that also run the Windows build under wine): solve needs
// memory sized to its map and gives the same answer under every limit on
// any number of CPUs; draw running out of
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

// solve, with its plane levels shared among `threads` threads (with one
// queue and planes on one thread for 1), the levels expanded as planes as a
// program run chooses (planes -1) or from the first level of that many
// states on, under an address-space limit.
RunResult forced_solve(int threads, int planes, const std::string& map, const std::string& route,
                       unsigned long long limit, const std::string& report = "") {
  RunOptions options;
  options.address_space_limit = limit;
  std::vector<std::string> args = {std::to_string(threads), std::to_string(planes), map, route};
  if (!report.empty()) args.push_back(report);
  return run_program(RACETRACK_FORCED_SEARCH_BINARY, args, options);
}

// What the search did, from forced_search's report.
struct SearchDone {
  int threads = 0, shared_levels = 0, plane_levels = 0, fell_back = 0;
};
SearchDone search_done(const std::string& report) {
  SearchDone d;
  EXPECT_EQ(std::sscanf(read_file(report).c_str(), "%d %d %d %d", &d.threads, &d.shared_levels,
                        &d.plane_levels, &d.fell_back),
            4);
  return d;
}

// The smallest limit, to `step`, in (low, high] at which works() holds,
// where it fails at low and holds at high.
template <typename F>
unsigned long long smallest_limit(unsigned long long low, unsigned long long high,
                                  unsigned long long step, F works) {
  while (high - low > step) {
    const unsigned long long mid = low + (high - low) / 2;
    (works(mid) ? high : low) = mid;
  }
  return high;
}

// The open 255 x 255 map, its goal in the far corner. From the smallest
// limit at which solve finds the route (to 64 KiB) up to 1 GiB, the same
// route on one CPU and with the plane levels shared among 2, 7 and 14
// threads: near that limit the planes cannot be had and one queue searches
// alone; a little higher they are had, but the levels run out of memory
// before the route, and one queue searches again alone; higher up the
// levels go to the end (close to where they fit, a thread may find no room
// to start, and fewer share them). Below it, the message, and an old route
// file kept.
TEST(SolveMemory, TheSameRouteUnderEveryLimitFromTheSmallestOneUp) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  const std::string map = dir.write("far.map", open_map(255, 255, true));
  const std::string route = dir.file("far.route");
  const std::string report = dir.file("report");
  expect_silent(forced_solve(1, -1, map, route, 0));
  const std::string expected = read_file(route);
  auto gives_route = [&](const RunResult& r) {
    return r.out.empty() && r.err.empty() && r.status == 0 && read_file(route) == expected;
  };
  auto run = [&](int threads, unsigned long long limit) {
    write_file(route, "");
    write_file(report, "");
    return forced_solve(threads, -1, map, route, limit, report);
  };
  const unsigned long long smallest =
      smallest_limit(16 * kMiB, 1024 * kMiB, 64 * 1024,
                     [&](unsigned long long l) { return gives_route(run(1, l)); });
  // The smallest limit at which the levels go to the end.
  const unsigned long long levels_fit =
      smallest_limit(smallest, 1024 * kMiB, 64 * 1024, [&](unsigned long long l) {
        const RunResult r = run(1, l);
        const SearchDone d = search_done(report);
        return gives_route(r) && d.plane_levels > 0 && d.fell_back == 0;
      });
  std::vector<unsigned long long> limits;
  for (unsigned long long extra = 0; extra < 64 * kMiB; extra = extra * 2 + kMiB / 2) {
    limits.push_back(smallest + extra);
  }
  for (unsigned long long l = levels_fit - std::min(levels_fit - smallest, 4 * kMiB);
       l <= levels_fit + kMiB; l += 256 * 1024) {
    limits.push_back(l);
  }
  for (unsigned long long limit = 128 * kMiB; limit <= 1024 * kMiB; limit += 128 * kMiB) {
    limits.push_back(limit);
  }
  int one_queue = 0, fell_back = 0;
  for (int threads : {1, 2, 7, 14}) {
    for (unsigned long long limit : limits) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(limit / 1024) + " KiB");
      const RunResult r = run(threads, limit);
      EXPECT_TRUE(gives_route(r)) << r.out << r.err;
      const SearchDone d = search_done(report);
      one_queue += d.plane_levels == 0 && d.fell_back == 0;
      fell_back += d.fell_back;
      // Measured on one thread: the other threads' own few KiB (their
      // heap caches) may make the levels run out just above it.
      if (limit >= levels_fit + kMiB / 2) {
        EXPECT_GT(d.plane_levels, 0);
        EXPECT_EQ(d.fell_back, 0) << "room for the levels to the end";
      }
      // Close to the limit a thread may not start: fewer share the levels.
      if (threads > 1 && d.plane_levels > 0) {
        EXPECT_LE(d.threads, threads);
        if (limit >= 128 * kMiB) {
          EXPECT_EQ(d.threads, threads);
        }
      }
    }
  }
  // Every way to the route was taken: one queue alone, the levels run out
  // and one queue again, the levels to the end.
  EXPECT_GT(one_queue, 0);
  EXPECT_GT(fell_back, 0);
  write_file(route, kOldPicture);
  for (int threads : {1, 14}) {
    expect_printed(forced_solve(threads, -1, map, route, smallest - kMiB), "Nedostatek pameti!");
    EXPECT_EQ(read_file(route), kOldPicture);
  }
}

// The open 255 x 255 map without a goal (the whole state space, no route)
// and with its goal in the far corner: at the smallest limit at which solve
// on one CPU gives its answer (found to 16 KiB), and at the smallest at
// which its levels go to the end, just below and just above each, 3 and 15
// threads sharing the plane levels print the same line and leave the same
// route file as one CPU: the message where one CPU runs out too. The
// threads' stacks are held alike on any number of CPUs, so what a search may
// still have never depends on them.
TEST(SolveMemory, AroundTheSmallestLimitsEveryThreadCountGivesItsAnswer) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  const std::string route = dir.file("open.route");
  const std::string report = dir.file("report");
  for (const bool with_goal : {false, true}) {
    SCOPED_TRACE(with_goal ? "goal in the far corner" : "no goal");
    const std::string map = dir.write("open.map", open_map(255, 255, with_goal));
    // What a run prints, and the route file it leaves in place of an old one.
    auto answer = [&](int threads, unsigned long long limit) {
      write_file(route, kOldPicture);
      const RunResult r = forced_solve(threads, -1, map, route, limit, report);
      return r.out + "|" + r.err + "|" + std::to_string(r.status) + "|" + read_file(route);
    };
    const std::string wanted = answer(1, 0);
    ASSERT_NE(answer(1, 64 * kMiB), wanted);
    ASSERT_EQ(answer(1, 512 * kMiB), wanted);
    const unsigned long long smallest =
        smallest_limit(64 * kMiB, 512 * kMiB, 16 * 1024,
                       [&](unsigned long long l) { return answer(1, l) == wanted; });
    const unsigned long long levels_fit =
        smallest_limit(smallest, 512 * kMiB, 16 * 1024, [&](unsigned long long l) {
          if (answer(1, l) != wanted) return false;
          const SearchDone d = search_done(report);
          return d.plane_levels > 0 && d.fell_back == 0;
        });
    for (const unsigned long long at : {smallest, levels_fit}) {
      for (const unsigned long long limit : {at - 16 * 1024, at, at + 64 * 1024}) {
        const std::string one = answer(1, limit);
        for (int threads : {3, 15}) {
          SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(limit / 1024) +
                       " KiB");
          EXPECT_EQ(answer(threads, limit), one);
        }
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
