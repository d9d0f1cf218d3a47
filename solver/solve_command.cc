/*
 * Runs map loading, the level search and route writing in order, each stage starting only if the
 * one before it succeeded; the first failure becomes the command's result.
 */
#include "solver/solve_command.h"

#include <memory>
#include <new>

#include "base/platform.h"
#include "solver/level_search.h"
#include "solver/route_writer.h"

namespace racetrack {

namespace {

Failure solve_files(const char* map_path, const char* route_path) {
  auto map = std::make_unique<TrackMap>();
  if (Failure f = map->load_map(map_path)) return f;
  Route route;
  if (Failure f = find_route_by_levels(*map, route)) return f;
  // Writing the route over its own map would lose the map.
  if (platform::same_file(map_path, route_path)) return msg::kRouteCreate;
  return write_route(route, route_path);
}

}  // namespace

Failure run_solve_command(int argc, const char* const* argv) {
  if (argc < 3) return msg::kSolveUsage;
  // A bad_alloc that escapes a stage ends as an ordinary returned message.
  try {
    return solve_files(argv[1], argv[2]);
  } catch (const std::bad_alloc&) {
    return msg::kOutOfMemory;
  }
}

}  // namespace racetrack
