#include "solver/route_writer.h"

#include <charconv>
#include <string>

#include "base/safe_file.h"

namespace racetrack {

Failure write_route(const Route& route, const char* path) {
  SafeFile file;
  if (!file.open(path)) return msg::kRouteCreate;
  constexpr std::size_t kChunk = 1 << 16;
  std::string text;
  text.reserve(kChunk + 32);
  bool ok = true;
  for (const Acceleration& a : route) {
    char line[32];
    char* end = std::to_chars(line, line + 12, a.ax).ptr;
    *end++ = ',';
    *end++ = ' ';
    end = std::to_chars(end, end + 12, -a.ay).ptr;
    *end++ = '\r';
    *end++ = '\n';
    text.append(line, end);
    if (text.size() >= kChunk) {
      ok = file.write(text);
      if (!ok) break;
      text.clear();
    }
  }
  if (ok) ok = file.write(text);
  switch (file.commit()) {
    case SafeFile::Result::kWritten:
      break;
    case SafeFile::Result::kCannotOpen:
      return msg::kRouteCreate;
    case SafeFile::Result::kCannotWrite:
      return msg::kRouteWrite;
  }
  if (!ok) return msg::kRouteWrite;
  return std::nullopt;
}

}  // namespace racetrack
