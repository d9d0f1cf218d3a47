// draw: draws a route on its map as a standalone SVG picture, or as an HTML
// page that steps through it.
#include "base/program_main.h"
#include "base/text_file.h"
#include "viewer/draw_command.h"

int main(int argc, char** argv) {
  return racetrack::program_main(argc, argv, [](int n, const char* const* args) {
    if (racetrack::Failure f = racetrack::run_draw_command(n, args)) racetrack::print_line(*f);
  });
}
