// The platform seam on Windows (the mingw-w64 build). File names arrive as
// UTF-8 (CommandLine) and reach the system as wide names.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
// windows.h first: shellapi.h needs its declarations.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <new>
#include <string>

#include "base/platform.h"

namespace racetrack::platform {

namespace {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string to_utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool to_wide(const char* text, std::wstring& out) {
  out.clear();
  if (*text == '\0') return true;
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (size == 0) return false;
  out.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), size);
  out.resize(static_cast<std::size_t>(size - 1));  // the terminating zero
  return true;
}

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
  std::wstring final_path;
};

bool file_facts(const std::wstring& path, FileFacts& facts) {
  HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    DWORD length = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (length > 0) {
      std::wstring buffer(length, L'\0');
      DWORD written =
          GetFinalPathNameByHandleW(handle, buffer.data(), length, FILE_NAME_NORMALIZED);
      if (written > 0 && written < length) facts.final_path.assign(buffer.data(), written);
    }
  }
  CloseHandle(handle);
  return ok;
}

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

void prepare_process() {
  // The C runtime would turn each LF of the programs' own CR LF into CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
}

CommandLine::CommandLine(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Without the wide command line the runtime's own arguments still serve
    // every name that the ANSI code page can spell.
    pointers_.assign(argv, argv + argc);
    return;
  }
  for (int i = 0; i < count; ++i) {
    arguments_.push_back(to_utf8(wide[i], static_cast<int>(std::wcslen(wide[i]))));
  }
  LocalFree(wide);
  for (const std::string& a : arguments_) pointers_.push_back(a.c_str());
}

std::FILE* open_file(const char* path, const char* mode) {
  std::wstring wide_path, wide_mode;
  if (!to_wide(path, wide_path) || !to_wide(mode, wide_mode)) return nullptr;
  return _wfopen(wide_path.c_str(), wide_mode.c_str());
}

// Windows files have no set-ID bits.
std::FILE* open_in_place(const char* path) { return open_file(path, "wb"); }

void advise_huge_pages(void*, std::size_t) {}

bool same_file(const char* a, const char* b) {
  std::wstring wa, wb;
  if (!to_wide(a, wa) || !to_wide(b, wb)) return false;
  FileFacts fa, fb;
  if (!file_facts(wa, fa) || !file_facts(wb, fb)) return false;
  return fa.volume == fb.volume && fa.index_high == fb.index_high && fa.index_low == fb.index_low;
}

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

namespace {

struct ThreadStart {
  void (*run)(void*);
  void* arg;
};

DWORD WINAPI thread_main(LPVOID start) {
  const ThreadStart s = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  s.run(s.arg);
  return 0;
}

}  // namespace

bool Thread::start(void (*run)(void*), void* arg, std::size_t stack_bytes) {
  join();
  auto* start = new (std::nothrow) ThreadStart{run, arg};
  if (start == nullptr) return false;
  // The system maps the stack and unmaps it when the thread ends.
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    delete start;
    return false;
  }
  handle_ = thread;
  stack_ = thread;
  return true;
}

void Thread::join() {
  if (handle_ == nullptr) return;
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  stack_ = nullptr;
}

void steady_heap() {}

void release_free_memory() {}

int usable_cpus() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  const int n = std::popcount(static_cast<unsigned long long>(process));
  return n > 0 ? n : 1;
}

std::size_t address_space_limit() { return std::numeric_limits<std::size_t>::max(); }

}  // namespace racetrack::platform
