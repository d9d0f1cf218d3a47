#ifndef RACETRACK_BASE_WINDOWS_FILES_H_
#define RACETRACK_BASE_WINDOWS_FILES_H_

// What platform_windows.cc and replace_file_windows.cc share: names between
// UTF-8 and the system's UTF-16, and what a name leads to.
#include <windows.h>

#include <string>

namespace racetrack::platform {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string to_utf8(const wchar_t* text, int length);

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool to_wide(const char* text, std::wstring& out);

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

// Fills `facts` for the file the name opens; false when it opens none, or
// something other than a file on a disk.
bool file_facts(const std::wstring& path, FileFacts& facts);

}  // namespace racetrack::platform

#endif  // RACETRACK_BASE_WINDOWS_FILES_H_
