#ifndef RACETRACK_VIEWER_DRAW_COMMAND_H_
#define RACETRACK_VIEWER_DRAW_COMMAND_H_

#include "base/messages.h"

namespace racetrack {

// The drawing command: argv[1] is the map file, argv[2] the route file and
// argv[3] the picture file, an HTML page that steps through the route when its
// name ends in .html (in any case), else an SVG picture; further arguments are
// ignored. The map and the
// route are read as the route checker reads them, with the same messages;
// then the route is drawn on the map. A route that does not end on a goal cell
// is drawn too. Returns nothing on success or the one line to print. The
// picture file is opened only after the map and the route have been read, and
// never when it is the map file or the route file itself; a picture that
// cannot be written in full keeps the old picture where the file can be
// replaced (see SafeFile).
[[nodiscard]] Failure run_draw_command(int argc, const char* const* argv);

}  // namespace racetrack

#endif  // RACETRACK_VIEWER_DRAW_COMMAND_H_
