// test: checks a route file against a map file and prints one verdict line.
#include "base/program_main.h"
#include "base/text_file.h"
#include "checker/check_command.h"

int main(int argc, char** argv) {
  return racetrack::program_main(argc, argv, [](int n, const char* const* args) {
    racetrack::print_line(racetrack::run_check_command(n, args));
  });
}
