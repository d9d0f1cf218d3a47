#include "track/safe_file.h"

#include "track/platform.h"

namespace racetrack {

SafeFile::~SafeFile() { abandon(); }

void SafeFile::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_path_.empty()) platform::remove_file(temp_path_);
  temp_path_.clear();
}

bool SafeFile::open(const char* path) {
  abandon();
  ok_ = true;
  platform::WriteTarget target = platform::write_target(path);
  if (target.replace) {
    file_ = platform::create_temporary(target.file, temp_path_);
    if (file_ != nullptr) {
      target_ = target.file;
      return true;
    }
    temp_path_.clear();
  }
  file_ = platform::open_file(path, "wb");
  return file_ != nullptr;
}

bool SafeFile::write(std::string_view bytes) {
  if (file_ == nullptr) return false;
  if (ok_ && !bytes.empty())
    ok_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  return ok_;
}

bool SafeFile::commit() {
  if (file_ == nullptr) return false;
  bool ok = ok_;
  // The content reaches the disk before it takes the name, so that no crash
  // of the machine leaves the name with a file cut short. Written in place,
  // it is flushed before the close all the same: msvcrt's fclose can report
  // success when the write of its buffer failed.
  if (ok) ok = temp_path_.empty() ? std::fflush(file_) == 0 : platform::sync_file(file_);
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (ok && !temp_path_.empty()) ok = platform::replace_file(temp_path_, target_);
  if (ok) temp_path_.clear();
  abandon();
  return ok;
}

}  // namespace racetrack
