// The platform seam on Windows (the mingw-w64 build).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "track/platform.h"

namespace racetrack::platform {

namespace {

// The identity and kind of an existing file, read through a handle that
// follows links.
struct FileFacts {
  bool exists = false;  // the name opens something; the fields below are set
                        // when that is a file on a disk
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  DWORD links = 0;
  DWORD attributes = 0;
  DWORD type = FILE_TYPE_UNKNOWN;
  std::string final_path;
};

bool file_facts(const char* path, FileFacts& facts) {
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    facts.exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return false;
  }
  facts.exists = true;
  facts.type = GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = facts.type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info);
  if (ok) {
    facts.volume = info.dwVolumeSerialNumber;
    facts.index_high = info.nFileIndexHigh;
    facts.index_low = info.nFileIndexLow;
    facts.links = info.nNumberOfLinks;
    facts.attributes = info.dwFileAttributes;
    char buffer[MAX_PATH + 8];
    DWORD length = GetFinalPathNameByHandleA(handle, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    if (length > 0 && length < sizeof buffer) facts.final_path.assign(buffer, length);
  }
  CloseHandle(handle);
  return ok;
}

}  // namespace

void prepare_process() {
  // The C runtime would turn each LF of the programs' own CR LF into CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
}

void advise_huge_pages(void*, std::size_t) {}

bool same_file(const char* a, const char* b) {
  FileFacts fa, fb;
  if (!file_facts(a, fa) || !file_facts(b, fb)) return false;
  return fa.volume == fb.volume && fa.index_high == fb.index_high && fa.index_low == fb.index_low;
}

WriteTarget write_target(const char* path) {
  WriteTarget target;
  target.file = path;
  FileFacts facts;
  if (!file_facts(path, facts)) {
    // No such name yet: a new file; a device, or a name that cannot be
    // opened, is written in place.
    target.replace = !facts.exists && *path != '\0';
    return target;
  }
  if (facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return target;
  if (facts.links != 1) return target;
  // A symbolic link keeps being one: the file it leads to is replaced.
  if (!facts.final_path.empty() && (GetFileAttributesA(path) & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::string final_path = facts.final_path;
    if (final_path.rfind("\\\\?\\", 0) == 0 && final_path.rfind("\\\\?\\UNC\\", 0) != 0) {
      final_path.erase(0, 4);
    }
    target.file = final_path;
  }
  target.replace = true;
  return target;
}

std::FILE* create_temporary(const std::string& beside, std::string& temp_path) {
  // A file that may not be written is never replaced (write_target), so the
  // new one is always writable, as the old one was.
  int mode = _S_IREAD | _S_IWRITE;
  unsigned long id = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp_path = beside + "." + std::to_string(id) + "-" + std::to_string(GetTickCount() + attempt);
    int fd = _open(temp_path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
      _close(fd);
      _unlink(temp_path.c_str());
    }
    return file;
  }
  return nullptr;
}

bool sync_file(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return _commit(_fileno(file)) == 0;
}

bool replace_file(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace racetrack::platform
