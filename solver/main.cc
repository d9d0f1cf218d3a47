// solve: finds a shortest route on a map file and writes it to a route file.
#include "base/program_main.h"
#include "base/text_file.h"
#include "solver/solve_command.h"

int main(int argc, char** argv) {
  return racetrack::program_main(argc, argv, [](int n, const char* const* args) {
    if (racetrack::Failure f = racetrack::run_solve_command(n, args)) racetrack::print_line(*f);
  });
}
