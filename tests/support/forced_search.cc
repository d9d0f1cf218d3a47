// solve with its levels shared among a given number of threads from a given
// level on, whatever CPUs the machine has, for the tests that run the
// search's threads under a process's limits; with 1 thread, solve as it runs
// on one CPU, with one queue:
//
//   forced_search THREADS FROM_LEVEL MAP ROUTE
#include <sched.h>

#include <cstdlib>

#include "solver/search.h"
#include "solver/solve_command.h"
#include "track/platform.h"
#include "track/text_file.h"

int main(int argc, char** argv) {
  racetrack::platform::prepare_process();
  if (argc < 5) return 2;
  const int threads = std::atoi(argv[1]);
  if (threads == 1) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return 3;
  }
  racetrack::force_search_threads(threads, std::atoi(argv[2]));
  const char* const solve_argv[] = {"solve", argv[3], argv[4]};
  if (racetrack::Failure f = racetrack::run_solve_command(3, solve_argv)) racetrack::print_line(*f);
  return 0;
}
