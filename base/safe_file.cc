#include "base/safe_file.h"

#include "base/platform.h"
#include "base/replace_file.h"

namespace racetrack {

SafeFile::~SafeFile() { abandon(); }

void SafeFile::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_path_.empty()) platform::remove_temporary(temp_path_);
  temp_path_.clear();
}

bool SafeFile::open(const char* path) {
  abandon();
  ok_ = true;
  no_room_ = false;
  platform::WriteTarget target = platform::write_target(path);
  if (target.replace) {
    file_ = platform::create_replacement(target, temp_path_, no_room_);
    if (file_ != nullptr) {
      target_ = target.file;
      return true;
    }
    temp_path_.clear();
    // Written in place, the old file would be cut short by the same want of
    // room: the write fails here, with the old file whole.
    if (no_room_) {
      ok_ = false;
      return true;
    }
  }
  file_ = platform::open_in_place(path);
  return file_ != nullptr;
}

bool SafeFile::write(std::string_view bytes) {
  if (file_ == nullptr) return false;
  if (ok_ && !bytes.empty())
    ok_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  return ok_;
}

SafeFile::Result SafeFile::commit() {
  if (no_room_) return Result::kCannotWrite;
  if (file_ == nullptr) return Result::kCannotOpen;
  bool ok = ok_;
  // The content reaches the disk before it takes the name, so that no crash
  // of the machine leaves the name with a file cut short. Written in place,
  // it is flushed before the close all the same: msvcrt's fclose can report
  // success when the write of its buffer failed.
  if (ok) ok = temp_path_.empty() ? std::fflush(file_) == 0 : platform::sync_file(file_);
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  Result result = ok ? Result::kWritten : Result::kCannotWrite;
  if (ok && !temp_path_.empty()) {
    switch (platform::replace_file(temp_path_, target_)) {
      case platform::Replaced::kDone:
        temp_path_.clear();
        break;
      case platform::Replaced::kRefused:
        result = copy_in_place();
        break;
      case platform::Replaced::kFailed:
        result = Result::kCannotWrite;
        break;
    }
  }
  abandon();
  return result;
}

// The system would not let the temporary file take the name (a mount point,
// a sticky folder, a file that is busy): its bytes go into the file itself.
SafeFile::Result SafeFile::copy_in_place() {
  std::FILE* from = platform::open_file(temp_path_.c_str(), "rb");
  if (from == nullptr) return Result::kCannotWrite;
  std::FILE* to = platform::open_in_place(target_.c_str());
  if (to == nullptr) {
    std::fclose(from);
    return Result::kCannotOpen;
  }
  bool ok = true;
  char buffer[2048];
  for (;;) {
    std::size_t got = std::fread(buffer, 1, sizeof buffer, from);
    if (got > 0 && std::fwrite(buffer, 1, got, to) != got) ok = false;
    if (!ok || got < sizeof buffer) break;
  }
  if (std::ferror(from)) ok = false;
  std::fclose(from);
  if (std::fflush(to) != 0) ok = false;
  if (std::fclose(to) != 0) ok = false;
  return ok ? Result::kWritten : Result::kCannotWrite;
}

}  // namespace racetrack
