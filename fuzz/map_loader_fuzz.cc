// The map loader on arbitrary bytes: load_map must end with the same message
// as the reference model, or load the same map; and loading the bytes from
// memory must do the same.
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
  // The loader gets the raw bytes and only the model gets them through as_text, so the loader has
  // to handle line ends and a byte 26 itself.
  fuzz::ReferenceMap want = fuzz::reference_load_map(fuzz::as_text(bytes));

  if (got != want.failure) {
    fuzz::fail("load_map gave " + fuzz::describe(got) + ", expected " +
               fuzz::describe(want.failure));
  }
  auto in_memory = std::make_unique<TrackMap>();
  // got already equals the model's result here, so agreeing with it means agreeing with the model
  // as well.
  if (Failure from_bytes = in_memory->load_map_bytes(bytes); from_bytes != got) {
    fuzz::fail("load_map_bytes gave " + fuzz::describe(from_bytes) + ", load_map " +
               fuzz::describe(got));
  }
  // Both loads failed with the expected message; what they left in the maps is not compared.
  if (got) return 0;
  for (const TrackMap* loaded : {map.get(), in_memory.get()}) {
    const std::string how = loaded == map.get() ? " (from the file)" : " (from memory)";
    // This must come before the cell loop, which indexes want.rows by the loaded map's sides; fail
    // does not return, so the loop runs only with equal sizes.
    if (loaded->width != want.width || loaded->height != want.height ||
        loaded->start_x != want.start_x || loaded->start_y != want.start_y) {
      fuzz::fail("loaded map has the wrong size or start" + how);
    }
    for (int y = 0; y < loaded->height; ++y) {
      for (int x = 0; x < loaded->width; ++x) {
        // The model stores lower case, so an 'X' in the input must be loaded as 'x'.
        if (loaded->cell(x, y) !=
            want.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
          fuzz::fail("cell (" + std::to_string(x) + ", " + std::to_string(y) + ") differs" + how);
        }
      }
    }
  }
  return 0;
}
