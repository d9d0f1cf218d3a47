#ifndef RACETRACK_TRACK_PLATFORM_H_
#define RACETRACK_TRACK_PLATFORM_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Everything the programs ask of the operating system beyond the standard
// library. One source file per system implements it (platform_posix.cc,
// platform_windows.cc); CMake picks one, and no other file holds an #ifdef
// for the system.
namespace racetrack::platform {

// Sets the process up before a program does anything else: standard output
// puts out bytes unchanged (no LF to CR LF translation of its own).
void prepare_process();

// The program's command-line arguments, argv[0] first, each one in the form
// open_file() takes: on POSIX systems argv itself; on Windows the wide command
// line in UTF-8, since main's argv holds the names in the ANSI code page,
// which cannot spell every file name.
class CommandLine {
 public:
  CommandLine(int argc, char** argv);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  int argc() const { return static_cast<int>(pointers_.size()); }
  const char* const* argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<const char*> pointers_;
};

// Opens the named file as std::fopen does, with the same mode ("rb", "wb");
// the name is an argument from CommandLine (on Windows UTF-8, opened by its
// wide name). Returns nullptr when the file cannot be opened.
std::FILE* open_file(const char* path, const char* mode);

// Asks the system to back the whole huge pages inside [begin, begin + bytes)
// with huge pages; a hint only, ignored where the system has none.
void advise_huge_pages(void* begin, std::size_t bytes);

}  // namespace racetrack::platform

#endif  // RACETRACK_TRACK_PLATFORM_H_
