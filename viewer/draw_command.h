#ifndef RACETRACK_VIEWER_DRAW_COMMAND_H_
#define RACETRACK_VIEWER_DRAW_COMMAND_H_

#include <string_view>

#include "track/messages.h"

namespace racetrack {

// Writes the picture text to the named file, replacing it. Fails with the
// picture message when the file cannot be opened, written or closed.
[[nodiscard]] Failure write_picture(std::string_view svg, const char* path);

// The drawing command: argv[1] is the map file, argv[2] the route file and
// argv[3] the picture file, an HTML page that steps through the route when its
// name ends in .html (in any case), else an SVG picture; further arguments are
// ignored. The map and the
// route are read as the route checker reads them, with the same messages;
// then the route is drawn on the map. A route that does not end on a goal cell
// is drawn too. Returns nothing on success or the one line to print. The
// picture file is opened only after the map and the route have been read and
// the picture has been made.
[[nodiscard]] Failure run_draw_command(int argc, const char* const* argv);

}  // namespace racetrack

#endif  // RACETRACK_VIEWER_DRAW_COMMAND_H_
