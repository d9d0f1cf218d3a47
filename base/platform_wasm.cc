// The platform seam in WebAssembly, built with emscripten and run under node
// with the host's files (NODERAWFS): one CPU and no threads, no huge pages,
// a console of plain bytes. Files are the host's, reached through node, so
// a new file gets the mode the host's umask gives it (node applies it), and
// a file is replaced by a new one beside it, with the old one's permission
// bits, as on Linux; node knows no ACLs or extended attributes to carry.
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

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

std::FILE* open_in_place(const char* path) {
  std::FILE* file = open_file(path, "wb");
  if (file == nullptr) return nullptr;
  // Root's writes leave the set-ID bits to the file; anyone else's drop them.
  struct stat st;
  constexpr mode_t kSetId = S_ISUID | S_ISGID;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & kSetId) != 0) {
    (void)fchmod(fileno(file), st.st_mode & 07777 & ~kSetId);
  }
  return file;
}

void advise_huge_pages(void*, std::size_t) {}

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
    target.replace = errno == ENOENT && *path != '\0';
    return target;
  }
  if (S_ISLNK(st.st_mode)) {
    // Writing through a link keeps the link and changes the file it leads to.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return target;
    target.file = resolved;
    std::free(resolved);
    if (stat(target.file.c_str(), &st) != 0) return target;
  }
  target.replace = S_ISREG(st.st_mode) && st.st_nlink == 1 && access(target.file.c_str(), W_OK) == 0;
  return target;
}

std::FILE* create_replacement(const WriteTarget& target, std::string& temp_path, bool& no_room) {
  no_room = false;
  struct stat old;
  const bool replacing = stat(target.file.c_str(), &old) == 0;
  static std::uint64_t state = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t bits = state += 0x9e3779b97f4a7c15u;  // splitmix64
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
    temp_path = target.file + ".";
    for (int i = 0; i < 6; ++i, bits /= 62) temp_path += kLetters[bits % 62];
    const int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, replacing ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      no_room = errno == ENOSPC || errno == EDQUOT;
      return nullptr;
    }
    std::FILE* file = nullptr;
    if (!replacing || fchmod(fd, old.st_mode & 0777) == 0) file = fdopen(fd, "wb");
    if (file == nullptr) {
      close(fd);
      unlink(temp_path.c_str());
    }
    return file;
  }
  return nullptr;
}

bool sync_file(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

Replaced replace_file(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return Replaced::kDone;
  switch (errno) {
    case EPERM:
    case EACCES:
    case EBUSY:
    case EXDEV:
    case EROFS:
    case ENAMETOOLONG:
      return Replaced::kRefused;
    default:
      return Replaced::kFailed;
  }
}

void remove_temporary(const std::string& path) { unlink(path.c_str()); }

// No threads: a search keeps to one queue.
bool Thread::start(void (*)(void*), void*, std::size_t) { return false; }

void Thread::join() {
  handle_ = stack_ = nullptr;
  stack_bytes_ = 0;
}

void steady_heap() {}

void release_free_memory() {}

int usable_cpus() { return 1; }

std::size_t address_space_limit() { return std::numeric_limits<std::size_t>::max(); }

}  // namespace racetrack::platform
