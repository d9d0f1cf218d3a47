#ifndef RACETRACK_TRACK_SAFE_FILE_H_
#define RACETRACK_TRACK_SAFE_FILE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace racetrack {

// Writes the new content of a file by name so that a failed write keeps the
// old file. Where the name is a regular file of one name, or no file yet, the
// bytes go into a temporary file in the same folder, which takes the name
// only once every byte and the close succeeded; a symbolic link keeps being
// a link to the replaced file. Any other name (a device, a pipe, a file with
// more than one hard link) is written in place, as is a name whose folder
// takes no new file. Bytes go out unchanged.
class SafeFile {
 public:
  SafeFile() = default;
  // Without a successful commit(), the temporary file is removed and the old
  // file stays as it was.
  ~SafeFile();
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Opens the named file for new content; false when it can be neither
  // replaced nor opened for writing.
  bool open(const char* path);

  // Appends bytes; false once any write has failed.
  bool write(std::string_view bytes);

  // Finishes the file: closes it and puts the new content in place of the old.
  // False when any write, the close or the replacing failed; the old file is
  // then kept wherever it could be.
  bool commit();

 private:
  void abandon();

  std::FILE* file_ = nullptr;
  std::string temp_path_;  // empty when writing in place
  std::string target_;     // the file the temporary one replaces
  bool ok_ = true;
};

}  // namespace racetrack

#endif  // RACETRACK_TRACK_SAFE_FILE_H_
