// test: checks a route file against a map file and prints one verdict line.
#include "checker/test_command.h"
#include "track/platform.h"
#include "track/text_file.h"

int main(int argc, char** argv) {
  racetrack::platform::prepare_process();
  const racetrack::platform::CommandLine command_line(argc, argv);
  racetrack::print_line(racetrack::run_test_command(command_line.argc(), command_line.argv()));
  return 0;
}
