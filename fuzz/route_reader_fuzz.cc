// The route reader on arbitrary bytes: read_route must end with the same
// message as the reference model and hold the same steps, whatever the size
// of the chunks it reads the file in, and so must read_route_bytes.
#include <string>
#include <vector>

#include "checker/route_reader.h"
#include "fuzz/fuzz_support.h"

using namespace racetrack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile file("route");
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const char* path = file.write(bytes);
  fuzz::ReferenceRoute want = fuzz::reference_read_route(fuzz::as_text(bytes));

  // Chunks of one byte end a chunk at every place of the input; the others
  // put the ends at places that depend on its length. The smallest chunks
  // only for short inputs, which keeps the fuzzer fast on long ones.
  std::vector<std::size_t> chunk_sizes = {size / 2 + 1, size / 3 + 2, 4093, kRouteChunkSize};
  if (size <= 4096) chunk_sizes.insert(chunk_sizes.end(), {1, 2, 3});
  for (std::size_t n = 0; n < 2 * chunk_sizes.size(); ++n) {
    const std::size_t chunk_size = chunk_sizes[n / 2];
    const bool from_file = n % 2 == 0;
    std::string where = std::string(from_file ? " (" : " (from memory, ") + "chunks of " +
                        std::to_string(chunk_size) + ")";
    Route route;
    route.push_back(Acceleration{7, 7});  // must be emptied by the reader
    Failure got = from_file ? read_route(route, path, chunk_size)
                            : read_route_bytes(route, bytes, chunk_size);
    if (got != want.failure) {
      fuzz::fail("read_route gave " + fuzz::describe(got) + ", expected " +
                 fuzz::describe(want.failure) + where);
    }
    if (route.size() != want.steps.size()) {
      fuzz::fail("read_route read " + std::to_string(route.size()) + " steps, expected " +
                 std::to_string(want.steps.size()) + where);
    }
    for (std::size_t i = 0; i < route.size(); ++i) {
      if (!(route[i] == want.steps[i]))
        fuzz::fail("step " + std::to_string(i) + " differs" + where);
    }
  }
  return 0;
}
