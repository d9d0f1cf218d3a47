// Replacing a file on Linux: the temporary file carries the old one's owner,
// group, permission bits, ACLs, extended attributes and file flags, and a
// signal that ends the program removes it.
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "base/replace_file.h"

namespace racetrack::platform {

std::FILE* open_in_place(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return nullptr;
  // Root's writes leave the set-ID bits to the file; anyone else's drop them.
  struct stat st;
  constexpr mode_t kSetId = S_ISUID | S_ISGID;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & kSetId) != 0) {
    (void)fchmod(fileno(file), st.st_mode & 07777 & ~kSetId);
  }
  return file;
}

namespace {

// Append-only or immutable (chattr +a, +i): such a file cannot be replaced
// and such a folder would keep a temporary file it can never lose. A mount
// point (a bind-mounted file) cannot be renamed over.
bool append_only_or_immutable(const char* path, bool or_mount_point) {
#ifdef STATX_ATTR_APPEND
  struct statx st;
  if (statx(AT_FDCWD, path, AT_STATX_SYNC_AS_STAT, 0, &st) != 0) return false;
  std::uint64_t wanted = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
#ifdef STATX_ATTR_MOUNT_ROOT
  if (or_mount_point) wanted |= STATX_ATTR_MOUNT_ROOT;
#else
  (void)or_mount_point;
#endif
  return (st.stx_attributes & st.stx_attributes_mask & wanted) != 0;
#else
  (void)path;
  (void)or_mount_point;
  return false;
#endif
}

std::string folder_of(const std::string& file) {
  std::size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

WriteTarget write_target(const char* path) {
  WriteTarget target;
  struct stat st;
  target.file = path;
  if (lstat(path, &st) != 0) {
    // No such name yet: a new file of that name, where its folder exists.
    target.replace = errno == ENOENT && *path != '\0' &&
                     !append_only_or_immutable(folder_of(path).c_str(), false);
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
  target.replace = S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                   access(target.file.c_str(), W_OK) == 0 &&
                   !append_only_or_immutable(target.file.c_str(), true) &&
                   !append_only_or_immutable(folder_of(target.file).c_str(), false);
  return target;
}

namespace {

// The temporary file being written, for the handler of a signal that ends the
// program: a fixed buffer, since the handler may call no allocator.
char g_temporary[4096];
volatile sig_atomic_t g_temporary_exists = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void remove_temporary_and_end(int sig) {
  if (g_temporary_exists != 0) unlink(g_temporary);
  // SA_RESETHAND has brought back the default action; the signal raised
  // again is held until the handler returns, and then ends the program as
  // the signal asks (a core dump for SIGQUIT).
  raise(sig);
}

// Installs the handler once, for each ending signal that is not ignored: a
// signal the program was started to ignore (nohup) stays ignored.
void catch_ending_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_end;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      sigaction(sig, &action, nullptr);
    }
  }
}

// Holds back the ending signals while the temporary file and the handler's
// record of it change together.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Creates `beside` followed by a dot and six random letters and digits,
// with O_EXCL, recorded for the signal handler. The name stays in
// g_temporary; -1 when no such file can be made.
int create_exclusive(const std::string& beside, mode_t mode) {
  static std::uint64_t state = static_cast<std::uint64_t>(time(nullptr)) ^
                               (static_cast<std::uint64_t>(getpid()) << 32) ^
                               reinterpret_cast<std::uintptr_t>(&state);
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (beside.size() + 8 > sizeof g_temporary) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t bits = state += 0x9e3779b97f4a7c15u;  // splitmix64
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
    std::string name = beside + ".";
    for (int i = 0; i < 6; ++i, bits /= 62) name += kLetters[bits % 62];
    name.copy(g_temporary, name.size());
    g_temporary[name.size()] = '\0';
    int fd = open(g_temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      g_temporary_exists = 1;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// The names of a file's extended attributes (its ACLs among them, as
// system.posix_acl_access); false when they cannot be listed. A file system
// without extended attributes has none.
bool attribute_names(const char* path, int fd, std::vector<std::string>& names) {
  names.clear();
  std::string list;
  for (;;) {
    ssize_t size = path != nullptr ? listxattr(path, nullptr, 0) : flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<std::size_t>(size));
    if (size == 0) break;
    size = path != nullptr ? listxattr(path, list.data(), list.size())
                           : flistxattr(fd, list.data(), list.size());
    if (size >= 0) {
      list.resize(static_cast<std::size_t>(size));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
  }
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    if (end > at) names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

// One attribute's value; false when it cannot be read.
bool attribute_value(const char* path, int fd, const std::string& name, std::string& value) {
  for (;;) {
    ssize_t size = path != nullptr ? getxattr(path, name.c_str(), nullptr, 0)
                                   : fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    size = path != nullptr ? getxattr(path, name.c_str(), value.data(), value.size())
                           : fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// The file flags (chattr) that a file's owner may set and that say how the
// file is to be kept: no dump, no access times, synchronous writes,
// compression, copy on write, journalled data, ... Append-only and immutable
// files are written in place (append_only_or_immutable()); the other flags
// are the file system's own record of where and how the content lies.
constexpr int kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                              FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                              FS_NOCOW_FL | FS_DAX_FL;

// Gives the new file `fd` the carried flags of the old file, and takes off
// those it got from its folder that the old file lacks; false where that
// cannot be done.
bool copy_file_flags(int fd, const std::string& old_file) {
  int old_fd = open(old_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A file its writer may not read (mode 0200) is opened to write, not cut.
  if (old_fd < 0) old_fd = open(old_file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (old_fd < 0) return false;
  int old_flags = 0;
  const bool has_flags = ioctl(old_fd, FS_IOC_GETFLAGS, &old_flags) == 0;
  const int error = errno;
  close(old_fd);
  if (!has_flags) {
    // A file system without file flags: nothing to carry.
    errno = error;
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS;
  }
  int new_flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &new_flags) != 0) return (old_flags & kCarriedFlags) == 0;
  const int wanted = (new_flags & ~kCarriedFlags) | (old_flags & kCarriedFlags);
  if (wanted == new_flags) return true;
  if (ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) return false;
  // Some file systems take the call and leave out what they do not keep.
  int got = 0;
  return ioctl(fd, FS_IOC_GETFLAGS, &got) == 0 &&
         (got & kCarriedFlags) == (old_flags & kCarriedFlags);
}

// Gives the new file `fd` the owner, group, file flags, extended attributes
// and permission bits of the old file; false where any of them cannot be
// had, with errno telling why.
bool copy_metadata(int fd, const std::string& old_file, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    // Root may give the file to anyone; a user may give it a group of theirs.
    if (fchown(fd, now.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid,
               now.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid) != 0) {
      return false;
    }
  }
  if (!copy_file_flags(fd, old_file)) return false;
  std::vector<std::string> old_names, new_names;
  if (!attribute_names(old_file.c_str(), -1, old_names) ||
      !attribute_names(nullptr, fd, new_names)) {
    return false;
  }
  // A file capability and the integrity records of the old content go the
  // way of the set-ID bits below: they were given to the old content, not
  // the new.
  for (const char* content_bound : {"security.capability", "security.ima", "security.evm"}) {
    std::erase(old_names, content_bound);
  }
  // What the folder gave the new file and the old one lacks (an inherited
  // ACL) goes; every attribute of the old file is set as it was.
  for (const std::string& name : new_names) {
    if (std::find(old_names.begin(), old_names.end(), name) == old_names.end() &&
        fremovexattr(fd, name.c_str()) != 0) {
      return false;
    }
  }
  std::string value, present;
  for (const std::string& name : old_names) {
    if (!attribute_value(old_file.c_str(), -1, name, value)) return false;
    if (attribute_value(nullptr, fd, name, present) && present == value) continue;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  // Last, as setting an ACL sets the group bits: with an ACL they are its
  // mask, the same in both files. The set-ID bits would hand the new file's
  // rights to whoever runs it.
  return fchmod(fd, old.st_mode & 0777) == 0;
}

// The errors of a file system that has no room for one more file or byte.
bool out_of_room(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

std::FILE* create_replacement(const WriteTarget& target, std::string& temp_path, bool& no_room) {
  no_room = false;
  // Room for the name first: once the file exists, nothing may throw before
  // its name is kept for the caller to remove it.
  temp_path.reserve(target.file.size() + 8);
  catch_ending_signals();
  EndingSignalsHeld held;
  struct stat old;
  const bool replacing = stat(target.file.c_str(), &old) == 0;
  // A new name gets what open(O_CREAT, 0666) gives it there: the folder's
  // default ACL or the umask. A replacement starts private and takes on the
  // old file's own.
  int fd = create_exclusive(target.file, replacing ? 0600 : 0666);
  if (fd < 0) {
    no_room = out_of_room(errno);
    return nullptr;
  }
  temp_path = g_temporary;
  bool carried = !replacing;
  if (replacing) {
    try {
      carried = copy_metadata(fd, target.file, old);
      // An attribute, or the owner's quota, that the disk has no room for.
      no_room = !carried && out_of_room(errno);
    } catch (const std::bad_alloc&) {
      // No memory for the attributes' lists: the file is written in place.
    }
  }
  std::FILE* file = carried ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    close(fd);
    unlink(g_temporary);
    g_temporary_exists = 0;
  }
  return file;
}

bool sync_file(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

Replaced replace_file(const std::string& from, const std::string& to) {
  EndingSignalsHeld held;
  if (rename(from.c_str(), to.c_str()) == 0) {
    g_temporary_exists = 0;
    return Replaced::kDone;
  }
  switch (errno) {
    case EPERM:  // a sticky folder, an attribute
    case EACCES:
    case EBUSY:  // a mount point
    case EXDEV:
    case EROFS:
    case ENAMETOOLONG:
      return Replaced::kRefused;
    default:
      return Replaced::kFailed;
  }
}

void remove_temporary(const std::string& path) {
  EndingSignalsHeld held;
  unlink(path.c_str());
  g_temporary_exists = 0;
}

}  // namespace racetrack::platform
