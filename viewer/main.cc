// draw: draws a route on its map as a standalone SVG picture, or as an HTML
// page that steps through it.
#include "track/platform.h"
#include "track/text_file.h"
#include "viewer/draw_command.h"

int main(int argc, char** argv) {
  racetrack::platform::prepare_process();
  const racetrack::platform::CommandLine command_line(argc, argv);
  if (racetrack::Failure f = racetrack::run_draw_command(command_line.argc(), command_line.argv()))
    racetrack::print_line(*f);
  return 0;
}
