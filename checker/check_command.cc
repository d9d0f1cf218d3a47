/*
 * Loads the map, then checks the route against it; failures come back as text too.
 */
#include "checker/check_command.h"

#include <memory>
#include <new>

#include "base/messages.h"
#include "checker/route_checker.h"
#include "track/track_map.h"

namespace racetrack {

namespace {

std::string check_files(const char* map_path, const char* route_path) {
  auto map = std::make_unique<TrackMap>();
  // The route file is not opened yet, so the map's message wins when both are bad.
  if (Failure f = map->load_map(map_path)) return std::string(*f);
  return check_route_file(*map, route_path);
}

}  // namespace

std::string run_check_command(int argc, const char* const* argv) {
  // argv[0] counts too, so two paths make 3.
  if (argc < 3) return std::string(msg::kTestUsage);
  try {
    return check_files(argv[1], argv[2]);
  } catch (const std::bad_alloc&) {
    return std::string(msg::kOutOfMemory);
  }
}

}  // namespace racetrack
