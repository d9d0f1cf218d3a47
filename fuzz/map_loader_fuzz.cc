// The map loader on arbitrary bytes: load_map must end with the same message
// as the reference model, or load the same map.
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "track/track_map.h"

using namespace racetrack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile file("map");
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto map = std::make_unique<TrackMap>();
  Failure got = map->load_map(file.write(bytes));
  fuzz::ReferenceMap want = fuzz::reference_load_map(fuzz::as_text(bytes));

  if (got != want.failure) {
    fuzz::fail("load_map gave " + fuzz::describe(got) + ", expected " +
               fuzz::describe(want.failure));
  }
  if (got) return 0;
  if (map->width != want.width || map->height != want.height || map->start_x != want.start_x ||
      map->start_y != want.start_y) {
    fuzz::fail("loaded map has the wrong size or start");
  }
  for (int y = 0; y < map->height; ++y) {
    for (int x = 0; x < map->width; ++x) {
      if (map->cell(x, y) != want.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
        fuzz::fail("cell (" + std::to_string(x) + ", " + std::to_string(y) + ") differs");
      }
    }
  }
  return 0;
}
