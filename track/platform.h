#ifndef RACETRACK_TRACK_PLATFORM_H_
#define RACETRACK_TRACK_PLATFORM_H_

#include <cstddef>

// Everything the programs ask of the operating system beyond the standard
// library. One source file per system implements it (platform_posix.cc,
// platform_windows.cc); CMake picks one, and no other file holds an #ifdef
// for the system.
namespace racetrack::platform {

// Sets the process up before a program does anything else: standard output
// puts out bytes unchanged (no LF to CR LF translation of its own).
void prepare_process();

// Asks the system to back the whole huge pages inside [begin, begin + bytes)
// with huge pages; a hint only, ignored where the system has none.
void advise_huge_pages(void* begin, std::size_t bytes);

// The number of CPUs this process may run on (its affinity mask, so taskset
// limits it); at least 1.
int usable_cpus();

}  // namespace racetrack::platform

#endif  // RACETRACK_TRACK_PLATFORM_H_
