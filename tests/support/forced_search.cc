// solve with its plane levels shared among a given number of threads,
// whatever CPUs the machine has, for the tests that run the search's threads
// under a process's limits and at every count of CPUs:
//
//   forced_search THREADS PLANES MAP ROUTE [REPORT]
//
// THREADS 1 runs solve as it runs on one CPU; 2 or more share every plane
// level, however small, among that many threads. PLANES -1 leaves the choice
// of the levels expanded as planes to the search, as a program run does; 0
// or more expands as planes every level of that many states or more, from
// the first such level. With REPORT, what the search did is written to that
// file as "THREADS SHARED_LEVELS PLANE_LEVELS FELL_BACK": the threads the
// shared levels ran on, how many levels were shared, how many were expanded
// as planes, and 1 where the levels ran out of memory and one queue searched
// again alone.
#include <sched.h>

#include <cstdio>
#include <cstdlib>

#include "base/platform.h"
#include "base/text_file.h"
#include "solver/level_search.h"
#include "solver/plane_threads.h"
#include "solver/solve_command.h"

int main(int argc, char** argv) {
  racetrack::platform::prepare_process();
  if (argc < 5) return 2;
  const int threads = std::atoi(argv[1]);
  if (threads == 1) {
    const int cpu = sched_getcpu();
    if (cpu < 0) return 3;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return 3;
  } else if (threads > 1) {
    racetrack::planes::force_plane_threads(threads);
  }
  const long long planes = std::atoll(argv[2]);
  if (planes >= 0) racetrack::force_plane_levels(static_cast<std::size_t>(planes));
  const char* const solve_argv[] = {"solve", argv[3], argv[4]};
  if (racetrack::Failure f = racetrack::run_solve_command(3, solve_argv)) racetrack::print_line(*f);
  if (argc > 5) {
    const racetrack::planes::PlaneThreadsReport report = racetrack::planes::last_plane_threads();
    std::FILE* out = std::fopen(argv[5], "w");
    if (out == nullptr) return 4;
    const racetrack::LevelSearchReport levels = racetrack::last_level_search();
    std::fprintf(out, "%d %d %d %d\n", report.threads, report.shared_levels, levels.plane_levels,
                 levels.fell_back ? 1 : 0);
    if (std::fclose(out) != 0) return 4;
  }
  return 0;
}
