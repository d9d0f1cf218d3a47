// The platform seam on Linux and other POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "track/platform.h"

namespace racetrack::platform {

void prepare_process() {
  signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
  signal(SIGXFSZ, SIG_IGN);
#endif
}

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

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

WriteTarget write_target(const char* path) {
  WriteTarget target;
  struct stat st;
  target.file = path;
  if (lstat(path, &st) != 0) {
    // No such name yet: a new file of that name, where its folder exists.
    target.replace = errno == ENOENT && *path != '\0';
    return target;
  }
  if (S_ISLNK(st.st_mode)) {
    // Writing through a link keeps the link and changes the file it leads to.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return target;  // a dangling link: write through it
    target.file = resolved;
    std::free(resolved);
    if (stat(target.file.c_str(), &st) != 0) return target;
  }
  // A file of more than one name would lose its other names; a device or a
  // pipe would become a plain file; one that may not be written stays so.
  target.replace =
      S_ISREG(st.st_mode) && st.st_nlink == 1 && access(target.file.c_str(), W_OK) == 0;
  return target;
}

std::FILE* create_temporary(const std::string& beside, std::string& temp_path) {
  temp_path = beside + ".XXXXXX";
  int fd = mkstemp(temp_path.data());
  if (fd < 0) return nullptr;
  struct stat st;
  mode_t mode;
  if (stat(beside.c_str(), &st) == 0) {
    // The read, write and execute bits only: the new file belongs to whoever
    // writes it, so a set-user-ID bit would hand it their rights.
    mode = st.st_mode & 0777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  std::FILE* file = nullptr;
  if (fchmod(fd, mode) == 0) file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temp_path.c_str());
  }
  return file;
}

bool sync_file(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

bool replace_file(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path) { unlink(path.c_str()); }

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

}  // namespace racetrack::platform
