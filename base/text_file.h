#ifndef RACETRACK_BASE_TEXT_FILE_H_
#define RACETRACK_BASE_TEXT_FILE_H_

#include <cstdio>
#include <memory>
#include <string_view>

namespace racetrack {

// Reads a file, or bytes in memory, as text, one byte at a time: a carriage return directly before
// a line feed is dropped, any other carriage return is kept, and a byte 26
// (Ctrl-Z) ends the file. One byte can be pushed back.
//
// A read error is not taken for the end of the file: get() then reports the
// end of the file, and failed() tells the caller that the data is incomplete.
class TextReader {
 public:
  static constexpr int kEnd = -1;

  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens the named file for reading; false when it cannot be opened. May
  // throw std::bad_alloc.
  bool open(const char* path);

  // Reads these bytes instead of a file, as a file holding them would be
  // read. The bytes must outlive the reading.
  void open_bytes(std::string_view bytes);

  // The next byte (0..255) of the text, or kEnd at its end. Reading at the end
  // yields kEnd again.
  int get();

  // Pushes back one byte returned by get(), so the next get() returns it
  // again. At most one byte may be pending; kEnd is ignored.
  void unget(int c);

  // True when reading stopped because of a read error.
  bool failed() const { return failed_; }

  // Closes the file; false when closing reported an error.
  bool close();

 private:
  int raw_get();

  std::FILE* file_ = nullptr;
  static constexpr std::size_t kBufferSize = 1 << 16;
  // On the heap: the programs run with a stack of a few kilobytes.
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* data_ = nullptr;  // the bytes at hand: the buffer's or the caller's
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  int pending_ = kEnd;      // byte pushed back by unget()
  int raw_pending_ = kEnd;  // byte read after a carriage return, not yet used
  bool ended_ = false;
  bool failed_ = false;
};

// Writes text to standard output with every line feed put out as CR LF.
// Returns false when the output could not be written.
bool write_stdout(std::string_view text);

// Prints one message line: its text and a line end, on standard output.
void print_line(std::string_view text);

}  // namespace racetrack

#endif  // RACETRACK_BASE_TEXT_FILE_H_
