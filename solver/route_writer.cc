#include "solver/route_writer.h"

#include <cstdio>

#include "track/platform.h"

namespace racetrack {

Failure write_route(const Route& route, const char* path) {
  std::FILE* file = platform::open_file(path, "wb");
  if (file == nullptr) return msg::kRouteCreate;
  bool ok = true;
  for (const Acceleration& a : route) {
    if (std::fprintf(file, "%d, %d\r\n", a.ax, -a.ay) < 0) {
      ok = false;
      break;
    }
  }
  // Flushed before the close: msvcrt's fclose can report success when the
  // write of its buffer failed.
  if (std::fflush(file) != 0) ok = false;
  if (std::fclose(file) != 0) ok = false;
  if (!ok) return msg::kRouteWrite;
  return std::nullopt;
}

}  // namespace racetrack
