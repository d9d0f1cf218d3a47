// test: checks a route file against a map file and prints one verdict line.
#include "checker/test_command.h"
#include "track/platform.h"
#include "track/text_file.h"

int main(int argc, char** argv) {
  racetrack::platform::prepare_process();
  racetrack::print_line(racetrack::run_test_command(argc, argv));
  return 0;
}
