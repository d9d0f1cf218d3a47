#ifndef RACETRACK_CHECKER_ROUTE_READER_H_
#define RACETRACK_CHECKER_ROUTE_READER_H_

#include <cstdint>

#include "track/messages.h"
#include "track/route.h"

namespace racetrack {

// The first number of a step that ends the route.
inline constexpr std::int32_t kNoNumber = -2;

// Fills the route from the named route file, step after step of the form
// "%d,%d" (the second number is the negated y-acceleration). The route ends at
// the end of the file, where no first number can be read, or at a first number
// of -2. Fails when the file cannot be opened or read, when a number is not
// -1, 0 or 1 (the route then holds the steps before it), or when memory for
// the steps runs out. When the file cannot be opened the route is untouched.
[[nodiscard]] Failure read_route(Route& route, const char* path);

}  // namespace racetrack

#endif  // RACETRACK_CHECKER_ROUTE_READER_H_
