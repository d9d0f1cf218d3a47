// test: checks a route file against a map file and prints one verdict line.
#include "checker/test_command.h"
#include "track/text_file.h"

int main(int argc, char** argv) {
  racetrack::print_line(racetrack::run_test_command(argc, argv));
  return 0;
}
