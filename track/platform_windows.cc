// The platform seam on Windows (the mingw-w64 build).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <bit>
#include <cstdio>

#include "track/platform.h"

namespace racetrack::platform {

void prepare_process() {
  // The C runtime would turn each LF of the programs' own CR LF into CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
}

void advise_huge_pages(void*, std::size_t) {}

int usable_cpus() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  const int n = std::popcount(static_cast<unsigned long long>(process));
  return n > 0 ? n : 1;
}

}  // namespace racetrack::platform
