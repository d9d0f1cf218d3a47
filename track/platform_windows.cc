// The platform seam on Windows (the mingw-w64 build).
#include <fcntl.h>
#include <io.h>
// windows.h first: shellapi.h needs its declarations.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cwchar>

#include "track/platform.h"

namespace racetrack::platform {

namespace {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string to_utf8(const wchar_t* text) {
  const int length = static_cast<int>(std::wcslen(text));
  if (length == 0) return {};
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
  for (int i = 0; i < count; ++i) arguments_.push_back(to_utf8(wide[i]));
  LocalFree(wide);
  for (const std::string& a : arguments_) pointers_.push_back(a.c_str());
}

std::FILE* open_file(const char* path, const char* mode) {
  std::wstring wide_path, wide_mode;
  if (!to_wide(path, wide_path) || !to_wide(mode, wide_mode)) return nullptr;
  return _wfopen(wide_path.c_str(), wide_mode.c_str());
}

void advise_huge_pages(void*, std::size_t) {}

}  // namespace racetrack::platform
