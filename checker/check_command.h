#ifndef RACETRACK_CHECKER_CHECK_COMMAND_H_
#define RACETRACK_CHECKER_CHECK_COMMAND_H_

#include <string>

namespace racetrack {

// The route checker command: argv[1] is the map file, argv[2] the route file,
// further arguments are ignored. Returns the one line it prints, without its
// line end: the success line with the step count or the first failure.
std::string run_check_command(int argc, const char* const* argv);

}  // namespace racetrack

#endif  // RACETRACK_CHECKER_CHECK_COMMAND_H_
