// Files that are read and written as streams, not at an offset: a pipe
// (named /dev/fd/N, as a shell's process substitution names it), a FIFO, a
// terminal and standard output by name. The programs read and write them
// with the same bytes as a regular file, and print the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/output_writers.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

// Gives an fd to the programs the test starts: without close-on-exec.
void pass_on(int fd) {
  if (fcntl(fd, F_SETFD, 0) != 0) throw std::runtime_error("fcntl failed");
}

// A pipe that holds the given bytes and then ends, named /dev/fd/N for the
// program to read (the bytes fit in the pipe's buffer).
class PipeIn {
 public:
  explicit PipeIn(const std::string& bytes) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (write(p[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write failed");
    close(p[1]);
    fd_ = p[0];
    pass_on(fd_);
  }
  ~PipeIn() { close(fd_); }
  PipeIn(const PipeIn&) = delete;
  PipeIn& operator=(const PipeIn&) = delete;

  std::string name() const { return "/dev/fd/" + std::to_string(fd_); }

 private:
  int fd_ = -1;
};

// What a program writes into a file that is not a regular one, collected by
// a thread of the test while the program runs. The test holds the writing
// side open too, so the reader's end comes only with finish().
class Collector {
 public:
  enum class Kind { kPipe, kFifo, kTerminal };

  // A FIFO gets the name `fifo`, whose ending tells draw what to write.
  Collector(Kind kind, const std::string& fifo) {
    switch (kind) {
      case Kind::kPipe: {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read_fd_ = p[0];
        hold_fd_ = p[1];
        pass_on(hold_fd_);
        name_ = "/dev/fd/" + std::to_string(hold_fd_);
        break;
      }
      case Kind::kFifo:
        // Opened for reading without waiting for a writer, then for writing.
        if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        read_fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        hold_fd_ = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (read_fd_ < 0 || hold_fd_ < 0 || fcntl(read_fd_, F_SETFL, 0) != 0)
          throw std::runtime_error("cannot open the FIFO");
        name_ = fifo;
        break;
      case Kind::kTerminal: {
        // A pseudo-terminal in raw mode, so its bytes come out unchanged.
        read_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (read_fd_ < 0 || grantpt(read_fd_) != 0 || unlockpt(read_fd_) != 0)
          throw std::runtime_error("no pseudo-terminal");
        name_ = ptsname(read_fd_);
        hold_fd_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw;
        if (hold_fd_ < 0 || tcgetattr(hold_fd_, &raw) != 0) throw std::runtime_error("no terminal");
        cfmakeraw(&raw);
        if (tcsetattr(hold_fd_, TCSANOW, &raw) != 0) throw std::runtime_error("no raw mode");
        break;
      }
    }
    reader_ = std::thread([this] {
      char buffer[4096];
      // A terminal whose other side has closed reads EIO: its end.
      for (ssize_t got; (got = read(read_fd_, buffer, sizeof buffer)) > 0;)
        bytes_.append(buffer, got);
    });
  }
  ~Collector() { finish(); }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  const std::string& name() const { return name_; }
  static const char* what(Kind kind) {
    return kind == Kind::kPipe ? "a pipe" : kind == Kind::kFifo ? "a FIFO" : "a terminal";
  }

  // Everything written, once the program has ended.
  const std::string& finish() {
    if (reader_.joinable()) {
      close(hold_fd_);
      reader_.join();
      close(read_fd_);
    }
    return bytes_;
  }

 private:
  int read_fd_ = -1;
  int hold_fd_ = -1;
  std::string name_;
  std::string bytes_;
  std::thread reader_;
};

// solve's route file, draw's picture and draw's page.
OutputWriter solve() { return output_writers()[0]; }
OutputWriter draw_picture() { return output_writers()[1]; }
OutputWriter draw_page() { return output_writers()[2]; }

// solve and draw put into a FIFO, a pipe and a terminal the bytes they write
// into a regular file.
TEST(Streams, AnOutputThatIsNotARegularFileGetsTheBytesOfOne) {
  using Kind = Collector::Kind;
  struct Case {
    OutputWriter writer;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {solve(), Kind::kFifo},        {solve(), Kind::kPipe},        {solve(), Kind::kTerminal},
      {draw_picture(), Kind::kFifo}, {draw_picture(), Kind::kPipe}, {draw_page(), Kind::kFifo},
  };
  EXPECT_EQ(solve().expected(), kCrashRoute);
  for (const Case& c : cases) {
    // wine opens a file in its server, where /dev/fd/N is none of the program's.
    if (windows_programs() && c.kind == Kind::kPipe) continue;
    SCOPED_TRACE(std::string(c.writer.what) + " into " + Collector::what(c.kind));
    const std::string expected = c.writer.expected();
    ASSERT_NE(expected, "");
    TempDir dir;
    Collector out(c.kind, dir.file(std::string("out") + c.writer.ending));
    expect_silent(c.writer.run(out.name()));
    EXPECT_EQ(out.finish(), expected);
  }
}

// solve writes its route, draw its picture, to standard output named as a file.
TEST(Streams, StandardOutputByNameGetsTheFile) {
  // wine opens a file in its server, whose standard output is not the program's.
  if (windows_programs()) GTEST_SKIP() << "/dev/stdout is the wine server's";
  for (const OutputWriter& w : {solve(), draw_picture()}) {
    SCOPED_TRACE(w.what);
    const std::string expected = w.expected();
    const RunResult run = w.run("/dev/stdout");
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// The map, the route or both come through pipes: the programs print and
// write what they do for the same files.
TEST(Streams, MapsAndRoutesReadThroughPipes) {
  // wine opens a file in its server, where /dev/fd/N is none of the program's.
  if (windows_programs()) GTEST_SKIP() << "/dev/fd/N is the wine server's";
  struct Input {
    std::string file;
    bool piped;
  };
  struct Case {
    const char* what;
    std::string program;
    std::vector<Input> inputs;
    bool writes;  // a file after the inputs
  };
  const std::vector<Case> cases = {
      {"solve, the map", solve_binary(), {{crash_map(), true}}, true},
      {"test, the route", test_binary(), {{crash_map(), false}, {crash_route(), true}}, false},
      {"test, both", test_binary(), {{crash_map(), true}, {crash_route(), true}}, false},
      {"draw, both", draw_binary(), {{crash_map(), true}, {crash_route(), true}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    RunResult runs[2];
    std::string written[2];
    for (bool piped : {false, true}) {
      std::list<PipeIn> pipes;
      std::vector<std::string> args;
      for (const Input& in : c.inputs)
        args.push_back(piped && in.piped ? pipes.emplace_back(read_file(in.file)).name() : in.file);
      const std::string out = dir.file(piped ? "piped.out" : "regular.out");
      if (c.writes) args.push_back(out);
      runs[piped] = run_program(c.program, args);
      if (file_exists(out)) written[piped] = read_file(out);
    }
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, "");
    EXPECT_EQ(runs[1].status, 0);
    EXPECT_EQ(written[1], written[0]);
    if (c.writes) {
      EXPECT_EQ(runs[0].out, "");
      EXPECT_NE(written[0], "");
    } else {
      EXPECT_EQ(runs[0].out, "Trasa je v poradku, ma 6 kroku.\r\n");
    }
  }
}

}  // namespace
}  // namespace racetrack::testing
