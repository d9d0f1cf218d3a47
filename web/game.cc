#include "web/game.h"

#include <new>
#include <utility>

#include "checker/route_checker.h"
#include "checker/route_reader.h"
#include "solver/level_search.h"
#include "solver/rebuild_route.h"
#include "solver/route_writer.h"
#include "solver/search.h"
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

Game::Game() : map_(std::make_unique<TrackMap>()) {}

std::string Game::open_map(std::string_view text) {
  auto map = std::make_unique<TrackMap>();
  if (Failure f = map->load_map_bytes(text)) return std::string(*f);
  map_ = std::move(map);
  steps_left_.reset();
  open_ = true;
  return "";
}

std::string Game::route_file(const Route& route) { return route_text(route); }

Route Game::read_route(std::string_view route_text, bool* refused) {
  Route route;
  RouteScanner scanner;
  scanner.open_bytes(route_text);
  Acceleration step;
  RouteScanner::Next next;
  while ((next = scanner.next(step)) == RouteScanner::Next::kStep) route.push_back(step);
  if (refused != nullptr) *refused = next == RouteScanner::Next::kOutOfRange;
  return route;
}

std::string Game::solve(std::string& route_file) {
  route_file.clear();
  // Before any map has opened, the map is that of no bytes, as solve says.
  if (!open_) return std::string(msg::kNoStart);
  try {
    Route route;
    if (Failure f = find_route_by_levels(*map_, route)) return std::string(*f);
    route_file = route_text(route);
    return "";
  } catch (const std::bad_alloc&) {
    route_file.clear();
    return std::string(msg::kOutOfMemory);
  }
}

std::string Game::check(std::string_view route_text) {
  if (!open_) return std::string(msg::kNoStart);
  try {
    return check_route_bytes(*map_, route_text);
  } catch (const std::bad_alloc&) {
    return std::string(msg::kOutOfMemory);
  }
}

int Game::steps_left(const CarState& state) {
  const TrackMap& m = *map_;
  if (!open_ || !m.on_map(state.x, state.y) || m.cell(state.x, state.y) == kWallCell) return -1;
  if (m.cell(state.x, state.y) == kGoalCell) return 0;
  if (!steps_left_) {
    try {
      steps_left_ = std::make_unique<StepsLeftTable>();
      if (!steps_left_->build(m)) steps_left_.reset();
    } catch (const std::bad_alloc&) {
      steps_left_.reset();
    }
  }
  if (steps_left_) return steps_left_->steps_left(state);
  CarState goal{};
  if (find_route_from(m, state, goal)) return -1;
  Route route;
  rebuild_route(goal, route);
  return static_cast<int>(route.size());
}

}  // namespace racetrack
