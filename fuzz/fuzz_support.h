#ifndef RACETRACK_FUZZ_FUZZ_SUPPORT_H_
#define RACETRACK_FUZZ_FUZZ_SUPPORT_H_

// Shared by the fuzz targets: a scratch file for the readers, which take a
// file name, and plain reference models of the map file, the route file and
// the drive, written over in-memory text with ordinary containers. A target
// compares what the programs' code does with what its model says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "track/route.h"

namespace racetrack::fuzz {

// A file of this process, rewritten with the bytes of each input and removed
// when the process ends normally. Lives in /dev/shm where that can be used.
class ScratchFile {
 public:
  explicit ScratchFile(const char* tag);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Replaces the file's contents; returns its name.
  const char* write(std::string_view bytes);
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Stops the process with a message on standard error, so that the fuzzer
// records the input as a failure.
[[noreturn]] void fail(const std::string& what);

// The message or "ok" for no failure, for reports.
std::string describe(const Failure& f);

// What a program reads from a file of these bytes: a carriage return directly
// before a line feed dropped, and everything from a byte 26 on cut off.
std::string as_text(std::string_view raw);

// The map a map file of this text loads to, or the message it fails with.
struct ReferenceMap {
  Failure failure;
  int width = 0;
  int height = 0;
  int start_x = -1;
  int start_y = 0;
  std::vector<std::string> rows;  // the stored cells, lower case, row by row
};
ReferenceMap reference_load_map(std::string_view text);

// The steps a route file of this text holds, or the message it fails with
// (then the steps read before the fault).
struct ReferenceRoute {
  Failure failure;
  std::vector<Acceleration> steps;
};
ReferenceRoute reference_read_route(std::string_view text);

// The verdict of driving these steps on a loaded map.
Failure reference_drive(const ReferenceMap& map, const std::vector<Acceleration>& steps);

// The one line the route checker prints for a map file and a route file of
// these bytes, without its line end.
std::string reference_test_line(std::string_view map_bytes, std::string_view route_bytes);

}  // namespace racetrack::fuzz

#endif  // RACETRACK_FUZZ_FUZZ_SUPPORT_H_
