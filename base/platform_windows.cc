// The platform seam on Windows (the mingw-w64 build). File names arrive as
// UTF-8 (CommandLine) and reach the system as wide names.
#include <fcntl.h>
#include <io.h>
// windows.h first: shellapi.h needs its declarations.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <bit>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <new>
#include <string>

#include "base/platform.h"
#include "base/windows_files.h"

namespace racetrack::platform {

std::string to_utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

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

void advise_huge_pages(void*, std::size_t) {}

bool same_file(const char* a, const char* b) {
  std::wstring wa, wb;
  if (!to_wide(a, wa) || !to_wide(b, wb)) return false;
  FileFacts fa, fb;
  if (!file_facts(wa, fa) || !file_facts(wb, fb)) return false;
  return fa.volume == fb.volume && fa.index_high == fb.index_high && fa.index_low == fb.index_low;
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

// Windows sets no limit on a process's address space.
bool Thread::hold(std::size_t) { return true; }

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
