// solve: finds a shortest route on a map file and writes it to a route file.
#include "solver/solve_command.h"
#include "track/platform.h"
#include "track/text_file.h"

int main(int argc, char** argv) {
  racetrack::platform::prepare_process();
  const racetrack::platform::CommandLine command_line(argc, argv);
  if (racetrack::Failure f = racetrack::run_solve_command(command_line.argc(), command_line.argv()))
    racetrack::print_line(*f);
  return 0;
}
