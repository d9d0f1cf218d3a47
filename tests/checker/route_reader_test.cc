// Reading route files: the steps read (in map axes, the second number negated),
// where the route ends, and the range error; from memory as from a file.
#include "checker/route_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "solver/route_writer.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"
#include "track/route.h"

namespace racetrack {

std::ostream& operator<<(std::ostream& os, const Acceleration& a) {
  return os << "(" << a.ax << ", " << a.ay << ")";
}

namespace testing {
namespace {

using Steps = std::vector<Acceleration>;

Steps steps_of(const Route& route) { return Steps(route.begin(), route.end()); }

struct RouteCase {
  const char* name;
  std::string file;
  Failure result;
  Steps steps;  // (ax, ay): ay is the negated second number
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class ReadsRoute : public ::testing::TestWithParam<RouteCase> {};

// The file is read in chunks of every size up to its length, so each place
// in it (inside a number, between CR and LF, at a byte 26) falls on the end
// of a chunk once, and in the chunks the programs use.
TEST_P(ReadsRoute, StepsAndResultWhereverTheChunksEnd) {
  TempDir dir;
  std::string path = dir.write("track.route", GetParam().file);
  std::vector<std::size_t> chunk_sizes = {kRouteChunkSize};
  for (std::size_t size = 1; size <= GetParam().file.size() + 1; ++size) {
    chunk_sizes.push_back(size);
  }
  for (std::size_t chunk_size : chunk_sizes) {
    Route route;
    route.push_back({1, 1});  // a filled route is emptied first
    EXPECT_EQ(read_route(route, path.c_str(), chunk_size), GetParam().result)
        << "chunks of " << chunk_size;
    EXPECT_EQ(steps_of(route), GetParam().steps) << "chunks of " << chunk_size;
    // The same bytes from memory.
    Route from_bytes;
    from_bytes.push_back({1, 1});
    EXPECT_EQ(read_route_bytes(from_bytes, GetParam().file, chunk_size), GetParam().result)
        << "from memory in chunks of " << chunk_size;
    EXPECT_EQ(steps_of(from_bytes), GetParam().steps) << "from memory in chunks of " << chunk_size;
  }
}

constexpr Failure kOk = std::nullopt;
constexpr Failure kRange = msg::kBadAcceleration;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Accepted, ReadsRoute,
    ::testing::Values(
        RouteCase{"Empty", "", kOk, {}},
        RouteCase{"OnlyWhiteSpace", "  \n\r\n \t\v\f\r", kOk, {}},
        RouteCase{"WrittenForm", "1, 0\r\n0, -1\r\n-1, 1\r\n", kOk, {{1, 0}, {0, 1}, {-1, -1}}},
        RouteCase{"LfLineEnds", "1, 0\n0, -1\n-1, 1", kOk, {{1, 0}, {0, 1}, {-1, -1}}},
        RouteCase{"AllNineWrittenLines",
                  "-1, 1\r\n-1, 0\r\n-1, -1\r\n0, 1\r\n0, 0\r\n0, -1\r\n1, 1\r\n1, 0\r\n1, -1\r\n",
                  kOk,
                  {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}},
        RouteCase{"StepsOnOneLine", "1,0 0,1 -1,-1", kOk, {{1, 0}, {0, -1}, {-1, 1}}},
        RouteCase{"NoSpaceBetweenSteps", "1,0-1,1+0,-1", kOk, {{1, 0}, {-1, -1}, {0, 1}}},
        RouteCase{"BrokenAfterComma", "1,\n0", kOk, {{1, 0}}},
        RouteCase{"BrokenAfterCommaCrLf", "1,\r\n-1\r\n", kOk, {{1, 1}}},
        RouteCase{"LoneCrIsWhiteSpace", "1,0\r0,\r1", kOk, {{1, 0}, {0, -1}}},
        RouteCase{"PlusSigns", "+1,+0", kOk, {{1, 0}}},
        RouteCase{"MinusZeroAndLeadingZero", "-0,01", kOk, {{0, -1}}},
        RouteCase{"ManyLeadingZeros", "-00000000000000000000001,000000000000000000001", kOk,
                  {{-1, -1}}},
        RouteCase{"NoLineEndAfterLastStep", "1, 0", kOk, {{1, 0}}},
        RouteCase{"CtrlZEndsTheFile", "1, 0\r\n" + kCtrlZ + "0, 1\r\n", kOk, {{1, 0}}},
        RouteCase{"CtrlZAfterComma", "1," + kCtrlZ + "1", kOk, {{1, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EndOfRoute, ReadsRoute,
    ::testing::Values(
        RouteCase{"MinusTwoEndsRoute", "0, 1\n-2, 7\n5, 5", kOk, {{0, -1}}},
        RouteCase{"MinusTwoFirst", "-2, 0\n1, 0", kOk, {}},
        RouteCase{"MinusTwoWithLeadingZeros", "1,0 -0002,9 1,0", kOk, {{1, 0}}},
        RouteCase{"MinusTwoWithoutSecondNumber", "1,0 -2 1,0", kOk, {{1, 0}}},
        RouteCase{"Word", "1, 0\ndone\n1, 0", kOk, {{1, 0}}},
        RouteCase{"LetterRightAfterStep", "1,0x", kOk, {{1, 0}}},
        RouteCase{"LoneComma", "1,0\n,\n1,0", kOk, {{1, 0}}},
        RouteCase{"SignWithoutDigit", "1,0 - 1,0", kOk, {{1, 0}}},
        RouteCase{"OnlyASign", "+", kOk, {}},
        // The scanner keeps a zero byte behind the bytes read; one in the file
        // still ends the route.
        RouteCase{"ZeroByteBetweenSteps", std::string("1,0\0" "1,0", 7), kOk, {{1, 0}}},
        RouteCase{"ZeroByteAfterSign", std::string("1,0 -\0" "1,0", 9), kOk, {{1, 0}}},
        RouteCase{"ZeroByteAfterComma", std::string("0,1 1,\0" "1,0", 10), kOk,
                  {{0, -1}, {1, -1}}},
        RouteCase{"ZeroByteAfterDigit", std::string("0,1\0" ",0", 6), kOk, {{0, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A first number without a usable second number: the step takes the second
// number of the step before (0 for the first step) and the next scan starts
// where this one stopped.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    MissingSecondNumber, ReadsRoute,
    ::testing::Values(
        RouteCase{"SingleNumberLine", "1,0\n1\n1,1", kOk, {{1, 0}, {1, 0}, {1, -1}}},
        RouteCase{"KeepsEarlierSecondNumber", "0,1\n1\n-1", kOk, {{0, -1}, {1, -1}, {-1, -1}}},
        RouteCase{"SpaceBeforeComma", "0,1\n1 ,0", kOk, {{0, -1}, {1, -1}}},
        RouteCase{"FirstStepOfFileTakesZero", "1\n", kOk, {{1, 0}}},
        RouteCase{"FirstStepOfFileSpaceBeforeComma", "-1 ,1", kOk, {{-1, 0}}},
        RouteCase{"DecimalPoint", "0,1 1.5,0", kOk, {{0, -1}, {1, -1}}},
        RouteCase{"LetterAfterComma", "0,-1 1,x", kOk, {{0, 1}, {1, 1}}},
        RouteCase{"CommaAtEndOfFile", "1,", kOk, {{1, 0}}},
        RouteCase{"DoubleComma", "0,1 1,,0", kOk, {{0, -1}, {1, -1}}},
        RouteCase{"SignAfterCommaIsConsumed", "1,0 1,+ 1,0", kOk, {{1, 0}, {1, 0}, {1, 0}}},
        RouteCase{"SignAfterCommaThenNumber", "1,1 0,- 1,0", kOk, {{1, -1}, {0, -1}, {1, 0}}},
        RouteCase{"SignAfterCommaThenLoneNumber", "0,1 1,- 0", kOk, {{0, -1}, {1, -1}, {0, -1}}},
        RouteCase{"FirstNumberOutOfRangeStillTested", "1,1\n2", kRange, {{1, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, ReadsRoute,
    ::testing::Values(
        RouteCase{"FirstNumberTwo", "2, 0", kRange, {}},
        RouteCase{"FirstNumberMinusThree", "-3, 0", kRange, {}},
        RouteCase{"SecondNumberFive", "1, 5", kRange, {}},
        RouteCase{"SecondNumberMinusTwo", "1, -2", kRange, {}},
        RouteCase{"KeepsStepsBefore", "0, 1\n2, 0\n1, 0", kRange, {{0, -1}}},
        RouteCase{"StopsReadingAtFirstBadStep", "1,0 0,7 x", kRange, {{1, 0}}},
        // Beyond the signed 32-bit range; modulo 2^32 these would read as
        // 1, -2, -1 and 0.
        RouteCase{"FirstNumber2Pow32Plus1", "4294967297,0", kRange, {}},
        RouteCase{"FirstNumber2Pow32Minus2", "4294967294,0\n1,0", kRange, {}},
        RouteCase{"SecondNumber2Pow32Minus1", "0,4294967295", kRange, {}},
        RouteCase{"SecondNumberMinus2Pow32", "0,-4294967296", kRange, {}},
        RouteCase{"FirstNumberJustAboveInt32", "2147483648,0", kRange, {}},
        RouteCase{"FirstNumberJustBelowInt32", "-2147483649,0", kRange, {}},
        RouteCase{"HugeNumber", "1,0\n" + std::string(400, '9') + "1,0", kRange, {{1, 0}}},
        RouteCase{"HugeNegativeSecondNumber", "0,-" + std::string(400, '9'), kRange, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Every byte value between two steps: white space, a sign and a digit go on
// to the next step; any other byte ends the route.
TEST(ReadRoute, EveryByteBetweenSteps) {
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    auto one_of = [&](std::string_view set) { return set.find(byte[0]) != set.npos; };
    Failure result = std::nullopt;
    Steps steps = {{1, 0}};
    if (one_of(" \t\n\v\f\r+0")) {
      steps.push_back({1, 0});
    } else if (one_of("-")) {
      steps.push_back({-1, 0});
    } else if (one_of("123456789")) {
      result = msg::kBadAcceleration;  // the first number becomes 11 to 91
    }
    TempDir dir;
    const std::string bytes = "1,0 " + byte + "1,0";
    std::string path = dir.write("track.route", bytes);
    // The byte at the end of a chunk, at the start of one, and inside one.
    for (std::size_t chunk_size :
         {std::size_t{1}, std::size_t{4}, std::size_t{5}, kRouteChunkSize}) {
      Route route;
      EXPECT_EQ(read_route(route, path.c_str(), chunk_size), result)
          << "byte " << b << ", chunks of " << chunk_size;
      EXPECT_EQ(steps_of(route), steps) << "byte " << b << ", chunks of " << chunk_size;
      Route from_bytes;
      EXPECT_EQ(read_route_bytes(from_bytes, bytes, chunk_size), result)
          << "byte " << b << ", from memory in chunks of " << chunk_size;
      EXPECT_EQ(steps_of(from_bytes), steps)
          << "byte " << b << ", from memory in chunks of " << chunk_size;
    }
  }
}

TEST(ReadRoute, LongRouteIsReadInFull) {
  TempDir dir;
  const std::string kSteps = "1, 0\r\n-1, -1\r\n0, 1\r\n";
  Route route;
  std::string path = dir.write("long.route", repeat(kSteps, 100000));
  ASSERT_EQ(read_route(route, path.c_str()), std::nullopt);
  ASSERT_EQ(route.size(), 300000u);
  for (std::size_t i = 0; i < route.size(); i += 3) {
    ASSERT_EQ(route[i], (Acceleration{1, 0})) << "step " << i;
    ASSERT_EQ(route[i + 1], (Acceleration{-1, 1})) << "step " << i + 1;
    ASSERT_EQ(route[i + 2], (Acceleration{0, -1})) << "step " << i + 2;
  }
}

TEST(ReadRoute, ReadsBackWhatTheWriterWrote) {
  // Every acceleration after every other one.
  Route written;
  for (int i = 0; i < 81; ++i) {
    written.push_back({i / 27 % 3 - 1, i / 9 % 3 - 1});
    written.push_back({i / 3 % 3 - 1, i % 3 - 1});
  }
  TempDir dir;
  std::string path = dir.file("track.route");
  ASSERT_EQ(write_route(written, path.c_str()), std::nullopt);
  Route read;
  ASSERT_EQ(read_route(read, path.c_str()), std::nullopt);
  EXPECT_EQ(steps_of(read), steps_of(written));
}

TEST(ReadRoute, MissingFileLeavesRouteUntouched) {
  TempDir dir;
  Route route;
  route.push_back({1, -1});
  EXPECT_EQ(read_route(route, dir.file("missing.route").c_str()), msg::kRouteOpen);
  EXPECT_EQ(steps_of(route), (Steps{{1, -1}}));
}

TEST(ReadRoute, DirectoryCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("track.route"));
  Route route;
  EXPECT_EQ(read_route(route, dir.file("track.route").c_str()), msg::kRouteOpen);
}

}  // namespace
}  // namespace testing
}  // namespace racetrack
