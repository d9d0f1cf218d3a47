// Replacing a file on Windows (the mingw-w64 build): ReplaceFileW gives the
// new file the ACL, attributes and owner of the one it replaces.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/platform.h"
#include "base/replace_file.h"
#include "base/windows_files.h"

namespace racetrack::platform {

namespace {

// True when the folder holds no entry of this name. A symbolic link that
// leads nowhere opens as no file, yet it is an entry: Windows lists it (a
// reparse point), and wine, which lists no Linux link that leads nowhere,
// fails with ERROR_NO_MORE_FILES for it, not ERROR_FILE_NOT_FOUND.
bool name_is_free(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE found = FindFirstFileW(path.c_str(), &data);
  if (found != INVALID_HANDLE_VALUE) {
    FindClose(found);
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

// Windows files have no set-ID bits.
std::FILE* open_in_place(const char* path) { return open_file(path, "wb"); }

WriteTarget write_target(const char* path) {
  WriteTarget target;
  target.file = path;
  std::wstring wide;
  if (!to_wide(path, wide)) return target;
  FileFacts facts;
  if (!file_facts(wide, facts)) {
    // No such name yet: a new file; a device, or a name that cannot be
    // opened, is written in place. So is a symbolic link that leads nowhere
    // yet: the open goes through it and makes the file it names where that
    // file's folder exists, and fails where not; a new file put in its place
    // would end the link.
    target.replace = !facts.exists && *path != '\0' && name_is_free(wide);
    return target;
  }
  if (facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return target;
  if (facts.links != 1) return target;
  // A symbolic link keeps being one: the file it leads to is replaced. The
  // final path names that file whatever led to it (wine shows a Linux
  // symbolic link as a plain file, yet resolves it here).
  if (!facts.final_path.empty()) {
    std::wstring final_path = facts.final_path;
    if (final_path.rfind(L"\\\\?\\", 0) == 0 && final_path.rfind(L"\\\\?\\UNC\\", 0) != 0) {
      final_path.erase(0, 4);
    }
    target.file = to_utf8(final_path.data(), static_cast<int>(final_path.size()));
  }
  target.replace = true;
  return target;
}

std::FILE* create_replacement(const WriteTarget& target, std::string& temp_path, bool& no_room) {
  no_room = false;
  // The new file inherits the folder's ACL as any new file there does;
  // ReplaceFileW then gives it the ACL, attributes and owner of the file it
  // replaces.
  int mode = _S_IREAD | _S_IWRITE;
  unsigned long id = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp_path =
        target.file + "." + std::to_string(id) + "-" + std::to_string(GetTickCount() + attempt);
    std::wstring wide;
    if (!to_wide(temp_path.c_str(), wide)) return nullptr;
    int fd = _wopen(wide.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      no_room = errno == ENOSPC;  // a full disk or quota
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
      _close(fd);
      _wunlink(wide.c_str());
    }
    return file;
  }
  return nullptr;
}

bool sync_file(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return _commit(_fileno(file)) == 0;
}

namespace {

// The full name of a file, with backslashes: ReplaceFileW under wine fails
// on names with slashes.
bool full_wide_name(const std::string& path, std::wstring& out) {
  std::wstring wide;
  if (!to_wide(path.c_str(), wide)) return false;
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  out.assign(size, L'\0');
  DWORD written = GetFullPathNameW(wide.c_str(), size, out.data(), nullptr);
  if (written == 0 || written >= size) return false;
  out.resize(written);
  return true;
}

}  // namespace

Replaced replace_file(const std::string& from, const std::string& to) {
  std::wstring wide_from, wide_to;
  if (!full_wide_name(from, wide_from) || !full_wide_name(to, wide_to)) return Replaced::kFailed;
  // An existing file is replaced by ReplaceFileW, which keeps its ACL,
  // attributes and owner; MoveFileExW gives a new name the new file as it is.
  bool done = GetFileAttributesW(wide_to.c_str()) != INVALID_FILE_ATTRIBUTES
                  ? ReplaceFileW(wide_to.c_str(), wide_from.c_str(), nullptr,
                                 REPLACEFILE_WRITE_THROUGH, nullptr, nullptr) != 0
                  : MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  if (done) return Replaced::kDone;
  const DWORD error = GetLastError();
  // Without a backup name this means that the old file is gone and the new
  // one still has its temporary name: it takes the name now.
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
      MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return Replaced::kDone;
  }
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_WRITE_PROTECT:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_FILENAME_EXCED_RANGE:
      return Replaced::kRefused;
    default:
      return Replaced::kFailed;
  }
}

void remove_temporary(const std::string& path) {
  std::wstring wide;
  if (to_wide(path.c_str(), wide)) _wunlink(wide.c_str());
}

}  // namespace racetrack::platform
