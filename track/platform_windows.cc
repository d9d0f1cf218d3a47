// The platform seam on Windows (the mingw-w64 build).
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "track/platform.h"

namespace racetrack::platform {

void prepare_process() {
  // The C runtime would turn each LF of the programs' own CR LF into CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
}

void advise_huge_pages(void*, std::size_t) {}

}  // namespace racetrack::platform
