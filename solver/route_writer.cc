#include "solver/route_writer.h"

#include <cstdio>

namespace racetrack {

Failure write_route(const Route& route, const char* path) {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return msg::kRouteCreate;
  bool ok = true;
  for (const Acceleration& a : route) {
    if (std::fprintf(file, "%d, %d\r\n", a.ax, -a.ay) < 0) {
      ok = false;
      break;
    }
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) return msg::kRouteWrite;
  return std::nullopt;
}

}  // namespace racetrack
