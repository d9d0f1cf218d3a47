#ifndef RACETRACK_BASE_SAFE_FILE_H_
#define RACETRACK_BASE_SAFE_FILE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace racetrack {

// Writes the new content of a file by name so that a failed write keeps the
// old file wherever that can be done without changing what the file is.
//
// Replaced: a regular file of one name (or no file yet) whose folder lets it
// be renamed over. The bytes go into a temporary file beside it that carries
// the old file's owner, group, permission bits (without set-user-ID,
// set-group-ID and sticky bits), ACLs, extended attributes and file flags,
// or, for a new name, exactly what any new file in that folder gets; it
// takes the name only once every byte, the flush to the disk and the close
// succeeded. A symbolic link keeps being a link to the replaced file. Where
// the file system has no room for the temporary file (no space, no inode, a
// quota), the write fails and the old file stays as it was.
//
// Written in place, as a plain open for writing does: a device, a pipe, a
// file of several names, a file whose owner, group or attributes the
// temporary file cannot take on, an append-only or immutable file or folder,
// a mount point, and any name whose folder takes no new file or refuses the
// rename. A failed write then leaves the file cut short. A file written in
// place loses its set-user-ID and set-group-ID bits.
//
// Bytes go out unchanged. A temporary file is removed on every path,
// including the signals that end a program while it is written.
class SafeFile {
 public:
  enum class Result {
    kWritten,
    kCannotOpen,  // nothing was written; the old file is as it was
    kCannotWrite,
  };

  SafeFile() = default;
  // Without a commit() that returned kWritten, the temporary file is removed
  // and a replaced file stays as it was.
  ~SafeFile();
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Opens the named file for new content; false when it can be neither
  // replaced nor opened for writing. Where the file system has no room for
  // a temporary file it is true, and write() and commit() fail.
  bool open(const char* path);

  // Appends bytes; false once any write has failed.
  bool write(std::string_view bytes);

  // Finishes the file: closes it and puts the new content in place of the
  // old. Where the system refuses the rename at this point, the content is
  // copied into the file in place instead; kCannotOpen when that file cannot
  // be opened for writing.
  Result commit();

 private:
  void abandon();
  Result copy_in_place();

  std::FILE* file_ = nullptr;
  std::string temp_path_;  // empty when writing in place
  std::string target_;     // the file the temporary one replaces
  bool ok_ = true;
  bool no_room_ = false;  // the file system had no room for a temporary file
};

}  // namespace racetrack

#endif  // RACETRACK_BASE_SAFE_FILE_H_
