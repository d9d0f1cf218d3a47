#include "checker/route_reader.h"

#include <new>

#include "track/text_file.h"

namespace racetrack {

namespace {

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Any magnitude above the 32-bit range is held as this, which is enough to
// tell that it is out of range.
constexpr std::int64_t kBeyondRange = std::int64_t{1} << 33;

// Scans one "%d": white space, an optional sign, then decimal digits. On
// success stores the number and returns true. Otherwise returns false, having
// consumed the white space and any sign, and leaves the character that did
// not fit unread.
bool scan_number(TextReader& in, std::int64_t& number) {
  int c = in.get();
  while (is_space(c)) c = in.get();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = in.get();
  }
  if (!is_digit(c)) {
    in.unget(c);
    return false;
  }
  std::int64_t value = 0;
  while (is_digit(c)) {
    if (value < kBeyondRange) value = value * 10 + (c - '0');
    c = in.get();
  }
  in.unget(c);
  number = negative ? -value : value;
  return true;
}

Failure read_steps(Route& route, TextReader& in) {
  // Not reset between steps: a step whose second number is missing keeps the
  // second number of the step before it (0 for the first step).
  std::int64_t second = 0;
  for (;;) {
    std::int64_t first = kNoNumber;
    if (scan_number(in, first)) {
      int c = in.get();
      if (c == ',') {
        scan_number(in, second);
      } else {
        in.unget(c);
      }
    }
    if (first == kNoNumber) return std::nullopt;
    if (!is_unit(first) || !is_unit(second)) return msg::kBadAcceleration;
    route.push_back(Acceleration{static_cast<std::int32_t>(first),
                                 static_cast<std::int32_t>(-second)});
  }
}

}  // namespace

Failure read_route(Route& route, const char* path) {
  TextReader in;
  if (!in.open(path)) return msg::kRouteOpen;
  route.clear();
  Failure result;
  try {
    result = read_steps(route, in);
  } catch (const std::bad_alloc&) {
    return msg::kOutOfMemory;
  }
  // A read error cut the file short, so the steps read are not the route.
  if (in.failed()) return msg::kRouteOpen;
  return result;
}

}  // namespace racetrack
