// The route reader on arbitrary bytes: read_route must end with the same
// message as the reference model and hold the same steps.
#include <string>

#include "checker/route_reader.h"
#include "fuzz/fuzz_support.h"

using namespace racetrack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile file("route");
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Route route;
  route.push_back(Acceleration{7, 7});  // must be emptied by the reader
  Failure got = read_route(route, file.write(bytes));
  fuzz::ReferenceRoute want = fuzz::reference_read_route(fuzz::as_text(bytes));

  if (got != want.failure) {
    fuzz::fail("read_route gave " + fuzz::describe(got) + ", expected " +
               fuzz::describe(want.failure));
  }
  if (route.size() != want.steps.size()) {
    fuzz::fail("read_route read " + std::to_string(route.size()) + " steps, expected " +
               std::to_string(want.steps.size()));
  }
  for (std::size_t i = 0; i < route.size(); ++i) {
    if (!(route[i] == want.steps[i])) fuzz::fail("step " + std::to_string(i) + " differs");
  }
  return 0;
}
