#include "base/text_file.h"

#include "base/platform.h"

namespace racetrack {

namespace {
constexpr int kCtrlZ = 26;
}  // namespace

TextReader::~TextReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool TextReader::open(const char* path) {
  if (!buffer_) buffer_.reset(new unsigned char[kBufferSize]);
  data_ = buffer_.get();
  file_ = platform::open_file(path, "rb");
  return file_ != nullptr;
}

void TextReader::open_bytes(std::string_view bytes) {
  // All the bytes are at hand at once, and no file follows them.
  data_ = reinterpret_cast<const unsigned char*>(bytes.data());
  pos_ = 0;
  len_ = bytes.size();
}

int TextReader::raw_get() {
  if (raw_pending_ != kEnd) {
    int c = raw_pending_;
    raw_pending_ = kEnd;
    return c;
  }
  if (ended_) return kEnd;
  if (pos_ == len_) {
    if (file_ == nullptr) {
      ended_ = true;
      return kEnd;
    }
    len_ = std::fread(buffer_.get(), 1, kBufferSize, file_);
    pos_ = 0;
    if (len_ == 0) {
      if (std::ferror(file_)) failed_ = true;
      ended_ = true;
      return kEnd;
    }
  }
  int c = data_[pos_++];
  if (c == kCtrlZ) {
    ended_ = true;
    return kEnd;
  }
  return c;
}

int TextReader::get() {
  if (pending_ != kEnd) {
    int c = pending_;
    pending_ = kEnd;
    return c;
  }
  int c = raw_get();
  if (c == '\r') {
    int next = raw_get();
    if (next == '\n') return '\n';
    raw_pending_ = next;
  }
  return c;
}

void TextReader::unget(int c) { pending_ = c; }

bool TextReader::close() {
  if (file_ == nullptr) return true;
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

namespace {

// Puts text out with every line feed as CR LF, through a small buffer on the
// stack: a message is printed also where no memory can be had.
bool put_text(std::string_view text) {
  char out[256];
  std::size_t used = 0;
  bool ok = true;
  for (char c : text) {
    if (used + 2 > sizeof out) {
      ok = std::fwrite(out, 1, used, stdout) == used && ok;
      used = 0;
    }
    if (c == '\n') out[used++] = '\r';
    out[used++] = c;
  }
  return std::fwrite(out, 1, used, stdout) == used && ok;
}

}  // namespace

bool write_stdout(std::string_view text) {
  const bool ok = put_text(text);
  return std::fflush(stdout) == 0 && ok;
}

void print_line(std::string_view text) {
  put_text(text);
  write_stdout("\n");
}

}  // namespace racetrack
