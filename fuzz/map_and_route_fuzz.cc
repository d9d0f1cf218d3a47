// A map file and a route file from one input, split at its first zero byte,
// checked by the test command as the program runs it: the line it prints must
// be the reference model's. The route is also checked in small chunks, which
// end inside its numbers and between its steps.
#include <algorithm>
#include <memory>
#include <string>

#include "checker/check_command.h"
#include "checker/route_checker.h"
#include "fuzz/fuzz_support.h"
#include "track/track_map.h"

using namespace racetrack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile map_file("map");
  static fuzz::ScratchFile route_file("route");
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t split = std::min(bytes.find('\0'), bytes.size());
  std::string_view map_bytes = bytes.substr(0, split);
  std::string_view route_bytes = bytes.substr(std::min(split + 1, bytes.size()));

  const char* argv[] = {"test", map_file.write(map_bytes), route_file.write(route_bytes), nullptr};
  std::string got = run_check_command(3, argv);
  std::string want = fuzz::reference_test_line(map_bytes, route_bytes);
  if (got != want) fuzz::fail("test printed \"" + got + "\", expected \"" + want + "\"");

  auto map = std::make_unique<TrackMap>();
  if (map->load_map(argv[1])) return 0;
  for (std::size_t chunk_size : {std::size_t{1}, std::size_t{3}, route_bytes.size() / 2 + 1}) {
    got = check_route_file(*map, argv[2], chunk_size);
    if (got != want) {
      fuzz::fail("check_route_file in chunks of " + std::to_string(chunk_size) + " gave \"" + got +
                 "\", expected \"" + want + "\"");
    }
  }
  return 0;
}
