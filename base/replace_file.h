#ifndef RACETRACK_BASE_REPLACE_FILE_H_
#define RACETRACK_BASE_REPLACE_FILE_H_

#include <cstdio>
#include <string>

// What SafeFile (base/safe_file.h) asks of the operating system to give a
// file new content: a temporary file beside it that takes its name, or the
// file written in place. One source file per system implements it
// (replace_file_linux.cc, replace_file_windows.cc, replace_file_wasm.cc);
// CMake picks one.
namespace racetrack::platform {

// Opens the named file to be written in place, as open_file(path, "wb")
// does. A regular file loses its set-user-ID and set-group-ID bits, as it
// does on Linux when anyone but root writes it: its new content is not what
// they were given for.
std::FILE* open_in_place(const char* path);

// How new content reaches a file named for writing.
struct WriteTarget {
  // True: the content goes into a temporary file beside `file`, which then
  // takes the place of `file`. False: the named file is written in place (a
  // device, a pipe, a file with more than one name, a file or folder that is
  // append-only or immutable, a mount point, a symbolic link that leads to no
  // file yet, anything that cannot be opened for writing).
  bool replace = false;
  // The file that is replaced: the name itself, or where its symbolic links
  // lead.
  std::string file;
};
WriteTarget write_target(const char* path);

// Creates the file that is to replace target.file, under a name no other
// file has, in its folder, and opens it for writing bytes. It carries what
// the old file has (owner, group, permission bits without the set-user-ID,
// set-group-ID and sticky bits, ACLs, extended attributes and the file flags
// its owner may set), or, when there is no old file, exactly what a new file
// of that folder gets. Until replace_file() or remove_temporary() takes it, a
// signal that ends the program removes it first. Sets temp_path to its name; nullptr when no such
// file can be made. Then no_room tells why: true when the file system had no
// room for it (no space, no inode, a quota), and the write has failed, with
// the old file as it was; false when the old file is to be written in place.
std::FILE* create_replacement(const WriteTarget& target, std::string& temp_path, bool& no_room);

// Writes out what the file holds to the storage device; false on an error.
bool sync_file(std::FILE* file);

enum class Replaced {
  kDone,     // `from` now has the name `to`
  kRefused,  // the system does not let `to` be replaced so: write it in place
  kFailed,   // any other error; `to` is as it was
};
// Puts the file `from` in the place of the name `to`, replacing the file of
// that name in one step.
Replaced replace_file(const std::string& from, const std::string& to);

// Removes a file made by create_replacement(), if it can.
void remove_temporary(const std::string& path);

}  // namespace racetrack::platform

#endif  // RACETRACK_BASE_REPLACE_FILE_H_
