#ifndef RACETRACK_BASE_PROGRAM_MAIN_H_
#define RACETRACK_BASE_PROGRAM_MAIN_H_

namespace racetrack {

// The body of each program's main: prepares the process, takes the command
// line and runs the command, which prints its own lines; returns the exit
// status, 0. Where memory runs out before the command can catch it (while
// the command line is copied, or where the C++ runtime cannot even make the
// exception that tells of it, with the address space nearly all taken at
// the start), the program prints the out-of-memory message and ends with
// status 0, as on every other path.
int program_main(int argc, char** argv, void (*command)(int argc, const char* const* argv));

}  // namespace racetrack

#endif  // RACETRACK_BASE_PROGRAM_MAIN_H_
