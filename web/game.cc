#include "web/game.h"

#include <cstdio>
#include <new>
#include <utility>

#include "checker/check_command.h"
#include "checker/route_reader.h"
#include "solver/rebuild_route.h"
#include "solver/route_writer.h"
#include "solver/search.h"
#include "solver/solve_command.h"
#include "viewer/page_steps.h"

namespace racetrack {

namespace {

// The keypad's digits by acceleration index: its top row accelerates up the
// screen.
constexpr char kKeypadDigits[] = "789456123";

}  // namespace

char keypad_digit(int index) { return index >= 0 && index < 9 ? kKeypadDigits[index] : '\0'; }

int acceleration_of_digit(char digit) {
  for (int i = 0; i < 9; ++i) {
    if (kKeypadDigits[i] == digit) return i;
  }
  return -1;
}

int acceleration_to_cell(const Car& car, int x, int y) {
  // The step lands on the car's cell plus its velocity plus the acceleration.
  const long long ax = static_cast<long long>(x) - car.x - car.vx;
  const long long ay = static_cast<long long>(y) - car.y - car.vy;
  if (ax < -1 || ax > 1 || ay < -1 || ay > 1) return -1;
  return acceleration_index(static_cast<int>(ax), static_cast<int>(ay));
}

DrivenCar drive(const Grid& map, const DrivenCar& from, int index) {
  DrivenCar next = from;
  next.crash =
      drive_step(map, next.car, Acceleration{acceleration_ax(index), acceleration_ay(index)});
  next.crashed = from.crashed || next.crash;
  return next;
}

int state_key(const DrivenCar& d) {
  // A car stays on the map, and its speed stays below 64 on a map of at most
  // 255 cells a side (1 + 2 + ... + 23 > 255): 8 bits for each coordinate,
  // 7 for each velocity component, 1 for the crashed flag.
  const Car& c = d.car;
  return (((c.x * 256 + c.y) * 128 + (c.vx + 64)) * 128 + (c.vy + 64)) * 2 + (d.crashed ? 1 : 0);
}

Game::Game(std::string folder) : folder_(std::move(folder)), map_(std::make_unique<TrackMap>()) {}

std::string Game::path(const char* name) const { return folder_ + "/" + name; }

bool Game::write(const char* name, std::string_view text) const {
  std::FILE* file = std::fopen(path(name).c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

std::string Game::open_map(std::string_view text) {
  if (!write("track.map", text)) return std::string(msg::kMapOpen);
  auto map = std::make_unique<TrackMap>();
  if (Failure f = map->load_map(path("track.map").c_str())) return std::string(*f);
  map_ = std::move(map);
  map_text_ = std::string(text);
  open_ = true;
  return "";
}

namespace {

// The bytes of a file; empty when it cannot be read.
std::string read_whole(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) != 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

}  // namespace

std::string Game::route_file(const Route& route) {
  const std::string route_path = path("driven.route");
  if (write_route(route, route_path.c_str())) return "";
  return read_whole(route_path);
}

Route Game::read_route(std::string_view route_text, bool* refused) {
  Route route;
  if (refused != nullptr) *refused = false;
  if (!write("read.route", route_text)) return route;
  RouteScanner scanner;
  if (!scanner.open(path("read.route").c_str())) return route;
  Acceleration step;
  RouteScanner::Next next;
  while ((next = scanner.next(step)) == RouteScanner::Next::kStep) route.push_back(step);
  if (refused != nullptr) *refused = next == RouteScanner::Next::kOutOfRange;
  return route;
}

std::string Game::solve(std::string& route_file) {
  route_file.clear();
  if (!write("track.map", map_text_)) return std::string(msg::kMapOpen);
  const std::string map_path = path("track.map"), route_path = path("solved.route");
  std::remove(route_path.c_str());
  const char* argv[] = {"solve", map_path.c_str(), route_path.c_str()};
  if (Failure f = run_solve_command(3, argv)) return std::string(*f);
  route_file = read_whole(route_path);
  return "";
}

std::string Game::check(std::string_view route_text) {
  if (!write("track.map", map_text_)) return std::string(msg::kMapOpen);
  if (!write("checked.route", route_text)) return std::string(msg::kRouteOpen);
  const std::string map_path = path("track.map"), route_path = path("checked.route");
  const char* argv[] = {"test", map_path.c_str(), route_path.c_str()};
  return run_check_command(3, argv);
}

int Game::steps_left(const CarState& state) {
  const TrackMap& m = *map_;
  if (!open_ || !m.on_map(state.x, state.y) || m.cell(state.x, state.y) == kWallCell) return -1;
  if (m.cell(state.x, state.y) == kGoalCell) return 0;
  CarState goal{};
  if (find_route_from(m, state, goal)) return -1;
  Route route;
  rebuild_route(goal, route);
  return static_cast<int>(route.size());
}

}  // namespace racetrack
