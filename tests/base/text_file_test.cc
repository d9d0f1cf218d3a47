// The text reader (carriage returns, byte 26, push-back, read errors), from a
// file and from memory, and the console writer.
#include "base/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"

namespace racetrack::testing {
namespace {

// Everything get() returns before the end, as bytes.
std::string read_all(TextReader& in) {
  std::string text;
  for (int c = in.get(); c != TextReader::kEnd; c = in.get()) {
    EXPECT_GE(c, 0);
    EXPECT_LE(c, 255);
    text += static_cast<char>(c);
  }
  return text;
}

struct ReadCase {
  const char* name;
  std::string file;  // bytes on disk
  std::string text;  // what the reader yields
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TextReaderReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextReaderReads, YieldsTheText) {
  TempDir dir;
  TextReader in;
  ASSERT_TRUE(in.open(dir.write("file.txt", GetParam().file).c_str()));
  EXPECT_EQ(read_all(in), GetParam().text);
  // Reading at the end yields the end again.
  EXPECT_EQ(in.get(), TextReader::kEnd);
  EXPECT_EQ(in.get(), TextReader::kEnd);
  EXPECT_FALSE(in.failed());
  EXPECT_TRUE(in.close());
}

// The same bytes read from memory give the same text.
TEST_P(TextReaderReads, YieldsTheTextFromMemory) {
  TextReader in;
  in.open_bytes(GetParam().file);
  EXPECT_EQ(read_all(in), GetParam().text);
  EXPECT_EQ(in.get(), TextReader::kEnd);
  EXPECT_FALSE(in.failed());
  EXPECT_TRUE(in.close());
}

const std::string kLong(70000, 'a');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReaderReads,
    ::testing::Values(
        ReadCase{"Empty", "", ""},
        ReadCase{"LineFeedsKept", "a\nb\n", "a\nb\n"},
        ReadCase{"CrLfReadsAsLf", "a\r\nb\r\n", "a\nb\n"},
        ReadCase{"LoneCrKept", "a\rb", "a\rb"},
        ReadCase{"CrAtEndOfFileKept", "a\r", "a\r"},
        ReadCase{"OnlyTheCrBeforeTheLfIsDropped", "\r\r\n", "\r\n"},
        ReadCase{"LfThenCrKeepsBoth", "\n\r", "\n\r"},
        ReadCase{"CtrlZEndsTheFile", "ab" + kCtrlZ + "cd\n", "ab"},
        ReadCase{"CtrlZFirstGivesEmptyText", kCtrlZ + "abc", ""},
        ReadCase{"CtrlZBetweenCrAndLfKeepsTheCr", "a\r\x1a\n", "a\r"},
        ReadCase{"CrLfThenCtrlZ", "a\r\n\x1a\r\n", "a\n"},
        ReadCase{"OtherBytesPassUnchanged", std::string("\0\x7f\x80\xff\x1b\t\v\f", 8),
                 std::string("\0\x7f\x80\xff\x1b\t\v\f", 8)},
        // The pattern's length is odd, so over the whole file its carriage
        // returns fall on every position of any read buffer.
        ReadCase{"LongFileCrLfAndLoneCrEverywhere", repeat("ab\r\n\rc\r", 40000),
                 repeat("ab\n\rc\r", 40000)},
        ReadCase{"CtrlZAfterLongText", kLong + kCtrlZ + "tail", kLong}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TextReader, PushesBackOneByte) {
  TempDir dir;
  TextReader in;
  ASSERT_TRUE(in.open(dir.write("file.txt", "a\rb\r\nc").c_str()));
  EXPECT_EQ(in.get(), 'a');
  EXPECT_EQ(in.get(), '\r');
  in.unget('\r');  // a kept carriage return, with the byte after it already read
  EXPECT_EQ(in.get(), '\r');
  EXPECT_EQ(in.get(), 'b');
  EXPECT_EQ(in.get(), '\n');
  in.unget('\n');  // a line feed that was CR LF in the file
  EXPECT_EQ(in.get(), '\n');
  EXPECT_EQ(in.get(), 'c');
  EXPECT_EQ(in.get(), TextReader::kEnd);
  in.unget(TextReader::kEnd);
  EXPECT_EQ(in.get(), TextReader::kEnd);
  EXPECT_FALSE(in.failed());
}

TEST(TextReader, MissingFileDoesNotOpen) {
  TempDir dir;
  TextReader in;
  EXPECT_FALSE(in.open(dir.file("missing.txt").c_str()));
}

TEST(TextReader, DirectoryIsAReadErrorNotAnEmptyFile) {
  TempDir dir;
  TextReader in;
  // A directory either does not open or fails on the first read.
  if (in.open(dir.path().c_str())) {
    EXPECT_EQ(in.get(), TextReader::kEnd);
    EXPECT_TRUE(in.failed());
  }
}

// Runs fn with standard output sent to a file and returns the file's bytes.
std::string captured_stdout(void (*fn)()) {
  return in_child([fn] {
    TempDir dir;
    std::string path = dir.file("out");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    fn();
    std::fflush(stdout);
    return read_file(path);
  });
}

TEST(ConsoleWriter, PutsOutEveryLineFeedAsCrLf) {
  EXPECT_EQ(captured_stdout([] { write_stdout("a\nb\n\n"); }), "a\r\nb\r\n\r\n");
}

TEST(ConsoleWriter, PrintsOneLineWithCrLf) {
  EXPECT_EQ(captured_stdout([] { print_line("Chybi start!"); }), "Chybi start!\r\n");
}

}  // namespace
}  // namespace racetrack::testing
