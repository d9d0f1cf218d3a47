#include "checker/route_checker.h"

namespace racetrack {

namespace {

std::string good_line(std::uint64_t steps) {
  std::string line(msg::kRouteGoodPattern);
  line.replace(line.find("%d"), 2, std::to_string(steps));
  return line;
}

}  // namespace

Failure check_route(const TrackMap& map, const Route& route) {
  Car car = start_car(map);
  for (const Acceleration& a : route) {
    if (!is_unit(a.ax) || !is_unit(a.ay)) return msg::kBadAcceleration;
    drive_step(map, car, a);
  }
  if (!on_goal(map, car)) return msg::kNotInGoal;
  return std::nullopt;
}

std::string verdict_line(const TrackMap& map, const Route& route) {
  if (Failure f = check_route(map, route)) return std::string(*f);
  return good_line(route.size());
}

namespace {

// The verdict line on the route an opened scanner reads.
std::string check_scanned(const TrackMap& map, RouteScanner& scanner) {
  Car car = start_car(map);
  std::uint64_t count = 0;
  // The scanner has tested each number, and a number out of range anywhere
  // makes the file bad, so the verdict waits for the end of the route.
  constexpr std::size_t kBatch = 64;
  Acceleration steps[kBatch];
  RouteScanner::Next end = RouteScanner::Next::kStep;
  for (;;) {
    std::size_t n = scanner.next_steps(steps, kBatch, end);
    for (std::size_t i = 0; i < n; ++i) drive_step(map, car, steps[i]);
    count += n;
    if (n < kBatch) break;
  }
  if (scanner.failed()) return std::string(msg::kRouteOpen);
  if (end == RouteScanner::Next::kOutOfRange) return std::string(msg::kBadAcceleration);
  if (!on_goal(map, car)) return std::string(msg::kNotInGoal);
  return good_line(count);
}

}  // namespace

std::string check_route_file(const TrackMap& map, const char* path, std::size_t chunk_size) {
  RouteScanner scanner(chunk_size);
  if (!scanner.open(path)) return std::string(msg::kRouteOpen);
  return check_scanned(map, scanner);
}

std::string check_route_bytes(const TrackMap& map, std::string_view bytes,
                              std::size_t chunk_size) {
  RouteScanner scanner(chunk_size);
  scanner.open_bytes(bytes);
  return check_scanned(map, scanner);
}

}  // namespace racetrack
