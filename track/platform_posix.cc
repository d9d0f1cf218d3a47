// The platform seam on Linux and other POSIX systems.
#include <sys/mman.h>

#include <cstdint>

#include "track/platform.h"

namespace racetrack::platform {

void prepare_process() {}

CommandLine::CommandLine(int argc, char** argv) : pointers_(argv, argv + argc) {}

std::FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

void advise_huge_pages(void* begin, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHuge - 1) & ~(kHuge - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace racetrack::platform
