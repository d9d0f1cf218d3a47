// The platform seam in WebAssembly, built with emscripten and run under node
// with the host's files (NODERAWFS): one CPU and no threads, no huge pages,
// a console of plain bytes.
#include <emscripten.h>
#include <sys/stat.h>

#include <limits>

#include "base/platform.h"

// emscripten reads and writes a file it opened at the offset it keeps for the
// stream (node's pread and pwrite), which a pipe, a FIFO or a terminal refuses
// (ESPIPE). A stream marked not seekable is read and written where the file
// stands, as its standard streams are, so such a file reads and takes its
// bytes in order, as on Linux.
EM_JS(void, racetrack_read_and_write_in_order, (int fd), { FS.getStream(fd).seekable = false; });

namespace racetrack::platform {

void prepare_process() {}

CommandLine::CommandLine(int argc, char** argv) : pointers_(argv, argv + argc) {}

std::FILE* open_file(const char* path, const char* mode) {
  std::FILE* file = std::fopen(path, mode);
  struct stat st;
  if (file != nullptr && fstat(fileno(file), &st) == 0 && !S_ISREG(st.st_mode)) {
    racetrack_read_and_write_in_order(fileno(file));
  }
  return file;
}

void advise_huge_pages(void*, std::size_t) {}

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// No threads: a search keeps to one queue.
bool Thread::start(void (*)(void*), void*, std::size_t) { return false; }

bool Thread::hold(std::size_t) { return true; }

void Thread::join() {
  handle_ = stack_ = nullptr;
  stack_bytes_ = 0;
}

void steady_heap() {}

void release_free_memory() {}

int usable_cpus() { return 1; }

std::size_t address_space_limit() { return std::numeric_limits<std::size_t>::max(); }

}  // namespace racetrack::platform
