#ifndef RACETRACK_SOLVER_SOLVE_COMMAND_H_
#define RACETRACK_SOLVER_SOLVE_COMMAND_H_

#include "base/messages.h"

namespace racetrack {

// The solve command: argv[1] is the map file, argv[2] the route file to
// write, further arguments are ignored. Returns the message to print, or
// nothing when the route file was written. The route file is opened only once
// the route is ready, so an earlier failure leaves it as it was; a route file
// that is the map file itself is not opened at all. Each run takes the
// search's tables afresh for its map.
[[nodiscard]] Failure run_solve_command(int argc, const char* const* argv);

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_SOLVE_COMMAND_H_
