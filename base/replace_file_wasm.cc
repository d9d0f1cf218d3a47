// Replacing a file in WebAssembly, under node with the host's files
// (NODERAWFS): a new file gets the mode the host's umask gives it (node
// applies it), and a file is replaced by a new one beside it, with the old
// one's permission bits, as on Linux; node knows no ACLs or extended
// attributes to carry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/platform.h"
#include "base/replace_file.h"

namespace racetrack::platform {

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

}  // namespace racetrack::platform
