// solve with its levels shared among a given number of threads from a given
// level on (-1: from the level a program run starts from), whatever CPUs the
// machine has, for the tests that run the search's threads under a
// process's limits; with 1 thread, solve as it runs on one CPU, with one
// queue:
//
//   forced_search THREADS FROM_LEVEL MAP ROUTE [REPORT]
//
// With REPORT, what the search's threads did is written to that file as
// "THREADS FELL_BACK": how many threads shared the levels (0 when none did,
// as where an address-space limit leaves no room for them), and 1 when the
// shared levels ran out of memory and the search ran again with one queue.
#include <sched.h>

#include <cstdio>
#include <cstdlib>

#include "base/platform.h"
#include "base/text_file.h"
#include "solver/search.h"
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
  }
  racetrack::force_search_threads(threads, std::atoi(argv[2]));
  const char* const solve_argv[] = {"solve", argv[3], argv[4]};
  if (racetrack::Failure f = racetrack::run_solve_command(3, solve_argv)) racetrack::print_line(*f);
  if (argc > 5) {
    const racetrack::ParallelSearchReport report = racetrack::last_parallel_search();
    std::FILE* out = std::fopen(argv[5], "w");
    if (out == nullptr) return 4;
    std::fprintf(out, "%d %d\n", report.threads, report.fell_back ? 1 : 0);
    if (std::fclose(out) != 0) return 4;
  }
  return 0;
}
