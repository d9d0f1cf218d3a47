#ifndef RACETRACK_SOLVER_ROUTE_WRITER_H_
#define RACETRACK_SOLVER_ROUTE_WRITER_H_

#include <string>

#include "base/messages.h"
#include "track/route.h"

namespace racetrack {

// Writes the route to the named file, replacing it, one "%d, %d" line per
// step (ax, then the negated ay) with CR LF line ends. Fails when the file
// cannot be opened for writing, or when a write or the close fails; a failed
// write keeps the old file where the file can be replaced (see SafeFile).
// May throw std::bad_alloc.
[[nodiscard]] Failure write_route(const Route& route, const char* path);

// The bytes write_route writes for the route, in memory. May throw
// std::bad_alloc.
std::string route_text(const Route& route);

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_ROUTE_WRITER_H_
