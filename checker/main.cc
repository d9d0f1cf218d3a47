// test: checks a route file against a map file and prints one verdict line.
#include "checker/test_command.h"
#include "track/program_main.h"
#include "track/text_file.h"

int main(int argc, char** argv) {
  return racetrack::program_main(argc, argv, [](int n, const char* const* args) {
    racetrack::print_line(racetrack::run_test_command(n, args));
  });
}
