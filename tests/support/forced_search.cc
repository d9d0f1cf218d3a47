// solve with its levels shared among a given number of threads from a given
// level on, whatever CPUs the machine has, for the tests that run the
// search's threads under a process's limits:
//
//   forced_search THREADS FROM_LEVEL MAP ROUTE
#include <cstdlib>

#include "solver/search.h"
#include "solver/solve_command.h"
#include "track/platform.h"
#include "track/text_file.h"

int main(int argc, char** argv) {
  racetrack::platform::prepare_process();
  if (argc < 5) return 2;
  racetrack::force_search_threads(std::atoi(argv[1]), std::atoi(argv[2]));
  const char* const solve_argv[] = {"solve", argv[3], argv[4]};
  if (racetrack::Failure f = racetrack::run_solve_command(3, solve_argv)) racetrack::print_line(*f);
  return 0;
}
