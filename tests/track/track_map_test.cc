// Loading map files: the maps that load, with their fields and cells, and the
// first fault of every bad map, in the order the loader meets them.
#include "track/track_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"

namespace racetrack::testing {
namespace {

// The example map, a row per line.
// clang-format off
const std::vector<std::string> kExample = {
    "xxxxxxxx",
    "xs.....x",
    "x.xx::.x",
    "x....ccx",
    "xxxxxxxx",
};
// clang-format on

// Lines of 255 and of 256 cells: all free, or a start cell and free cells.
const std::string kFree255(255, '.');
// One cell more than the longest line that loads.
const std::string kFree256(256, '.');
const std::string kStart255 = "s" + std::string(254, '.');
// The start cell counts towards the length, so this too is one cell over the limit.
const std::string kStart256 = "s" + std::string(255, '.');

// Two columns and the given number of rows, the start cell first.
std::vector<std::string> rows_of(std::size_t count) {
  // The count must be at least 1, because the first row is then overwritten.
  std::vector<std::string> rows(count, "..");
  rows[0] = "s.";
  return rows;
}
// The last row has its line end too, so a test can append text that begins a new row: after 255
// rows, adding ".\n" makes a short row 256.
std::string map_of_rows(std::size_t count) { return lines(rows_of(count)); }

// Takes its own copy to shorten, which must not be empty. It removes a single byte, so it strips a
// whole line end only where that is a lone line feed.
std::string without_last_byte(std::string bytes) {
  bytes.pop_back();
  return bytes;
}

// ---------------------------------------------------------------------------
// Maps that load.

struct GoodMap {
  const char* name;
  // The exact bytes of the file, with line ends, blanks and upper case as the loader will meet
  // them.
  std::string file;
  int start_x;
  int start_y;
  // Must have at least one row, since the expected width is taken from the first one; the expected
  // height is the number of rows.
  std::vector<std::string> rows;  // the grid as read back, lower case
};

// Prints the short name instead of the struct's contents, which for the largest maps would run to
// many thousands of cells.
void PrintTo(const GoodMap& c, std::ostream* os) { *os << c.name; }

class LoadsMap : public ::testing::TestWithParam<GoodMap> {};

// Checks the fields first, then the cells. For " X\t.sC" the two blanks take no column, so the
// width is 4, the start is at x = 2 and the row reads back as "x.sc".
TEST_P(LoadsMap, FieldsAndCells) {
  const GoodMap& c = GetParam();
  LoadedMap loaded = load_map_bytes(c.file);
  // ASSERT rather than EXPECT: after a failed load the fields and cells below would mean nothing,
  // so the test stops here.
  ASSERT_EQ(loaded.result, std::nullopt);
  const TrackMap& map = *loaded.map;
  EXPECT_EQ(map.width, static_cast<int>(c.rows[0].size()));
  EXPECT_EQ(map.height, static_cast<int>(c.rows.size()));
  EXPECT_EQ(map.start_x, c.start_x);
  EXPECT_EQ(map.start_y, c.start_y);
  EXPECT_EQ(grid_rows(map), c.rows);
}

// The largest map that loads, with all four corners marked so that a limit off by one shows up. It
// is built by a lambda called on the spot and copies kFree255, so it must stay below that
// constant: objects at namespace scope in one file are initialised in order.
const std::vector<std::string> kBigRows = [] {
  std::vector<std::string> rows(255, kFree255);
  rows[0][0] = 'c';
  // The first index is the row and the second the column. The start is the last cell of the file,
  // so it is found only if the loader reads right to the end of both sides.
  rows[254][254] = 's';
  rows[254][0] = 'x';
  rows[0][254] = 'x';
  return rows;
}();

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadsMap,
    ::testing::Values(
        GoodMap{"OnlyStart", "s", 0, 0, {"s"}},
        GoodMap{"OnlyStartWithLf", "s\n", 0, 0, {"s"}},
        GoodMap{"OnlyStartWithCrLf", "s\r\n", 0, 0, {"s"}},
        GoodMap{"BlanksTakeNoColumnUpperCaseFolded", " X\t.sC", 2, 0, {"x.sc"}},
        GoodMap{"Example", lines(kExample), 1, 1, kExample},
        GoodMap{"ExampleCrLf", lines(kExample, "\r\n"), 1, 1, kExample},
        GoodMap{"ExampleWithoutLastLineEnd", without_last_byte(lines(kExample)), 1, 1, kExample},
        GoodMap{"BlanksAnywhere", " s . \t\n\t. .  \t\n \t:\tc\t\n", 0, 0, {"s.", "..", ":c"}},
        GoodMap{"BlanksAtEndOfFile", "s.\n.. \t", 0, 0, {"s.", ".."}},
        GoodMap{"BlanksBeforeCrLf", "s.\t \r\n.. \r\n", 0, 0, {"s.", ".."}},
        GoodMap{"UpperCaseInLaterRows", "x.c\nXCS\n", 2, 1, {"x.c", "xcs"}},
        GoodMap{"NoGoalCell", "..\n.s\n", 1, 1, {"..", ".s"}},
        GoodMap{"CtrlZAfterLastRow", "s.\n..\n" + kCtrlZ + "\n\n#junk", 0, 0, {"s.", ".."}},
        GoodMap{"CtrlZInsteadOfLastLineEnd", "s.\n.." + kCtrlZ + "#", 0, 0, {"s.", ".."}},
        GoodMap{"Width255", kStart255, 0, 0, {kStart255}},
        GoodMap{"Height255", map_of_rows(255), 0, 0, rows_of(255)},
        GoodMap{"Width255Height255", lines(kBigRows), 254, 254, kBigRows}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LoadMap, GridIsStoredColumnByColumnWithStride255) {
  // Two rows and three columns, so storing the grid row by row would put different letters at the
  // indexes checked.
  LoadedMap loaded = load_map_bytes("s.c\nx:.\n");
  ASSERT_EQ(loaded.result, std::nullopt);
  const unsigned char* cells = loaded.map->cells;
  // The stride is written out as 255 rather than taken from the constant, so a change of the
  // layout fails here. Column 2 of row 1 is at 2 * 255 + 1 = 511, even though this map has only
  // two rows.
  EXPECT_EQ(cells[0 * 255 + 0], 's');
  EXPECT_EQ(cells[0 * 255 + 1], 'x');
  EXPECT_EQ(cells[1 * 255 + 0], '.');
  EXPECT_EQ(cells[1 * 255 + 1], ':');
  EXPECT_EQ(cells[2 * 255 + 0], 'c');
  EXPECT_EQ(cells[2 * 255 + 1], '.');
}

TEST(LoadMap, CrLfLineEndsLoadAsLf) {
  // The full-size map makes both line-end forms pass through each row and column the grid has.
  LoadedMap lf = load_map_bytes(lines(kBigRows));
  LoadedMap crlf = load_map_bytes(lines(kBigRows, "\r\n"));
  ASSERT_EQ(lf.result, std::nullopt);
  ASSERT_EQ(crlf.result, std::nullopt);
  EXPECT_EQ(crlf.map->width, lf.map->width);
  EXPECT_EQ(crlf.map->height, lf.map->height);
  EXPECT_EQ(crlf.map->start_x, lf.map->start_x);
  EXPECT_EQ(crlf.map->start_y, lf.map->start_y);
  // Compares the whole array, not just the rows read back. This works because the map fills the
  // full 255 by 255 grid, leaving no unset cell in it to differ between the two objects.
  EXPECT_EQ(std::memcmp(crlf.map->cells, lf.map->cells, sizeof lf.map->cells), 0);
}

// ---------------------------------------------------------------------------
// Maps that fail: the message of the first fault.

struct BadMap {
  const char* name;
  std::string file;
  // A view of one of the message constants, not a copy.
  std::string_view message;
};

void PrintTo(const BadMap& c, std::ostream* os) { *os << c.name; }

class RejectsMap : public ::testing::TestWithParam<BadMap> {};

// Many files here hold two faults, and the expected message fixes which is met first. Bytes are
// judged in reading order; the width limit is judged once the first line has ended, the row limit
// once row 256 has been read, and a missing start at the end of the file. So 256 cells followed by
// "#" is an unknown character, not a map too big.
TEST_P(RejectsMap, WithTheFirstFault) {
  // A map that loads gives an empty result, which equals no message, so wrongly accepting a file
  // fails here as well. A short line counts as an unknown character, because its line end stands
  // where a cell is due: "s..\n..\n" fails at the last line feed, whereas "s..\n....\n" has a cell
  // too many and is not rectangular.
  EXPECT_EQ(load_map_bytes(GetParam().file).result, GetParam().message);
}

using namespace msg;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    NoStart, RejectsMap,
    ::testing::Values(
        BadMap{"EmptyFile", "", kNoStart},
        BadMap{"OneRowWithoutStart", "..\n", kNoStart},
        BadMap{"RowsWithoutStartNoLastLineEnd", "x.\n.c", kNoStart},
        BadMap{"CtrlZBeforeTheStart", "..\n.." + kCtrlZ + "\ns.\n", kNoStart},
        BadMap{"EmptyFirstLineOnly", "\n", kNoStart},
        BadMap{"BlankFirstLineOnly", " \t", kNoStart},
        BadMap{"EmptyFirstLineThen255BlankLines", "\n" + repeat(" \t\n", 255), kNoStart}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    UnknownChar, RejectsMap,
    ::testing::Values(
        BadMap{"Digit", "s1\n", kUnknownChar},
        BadMap{"OtherLetter", "sa\n", kUnknownChar},
        BadMap{"OtherUpperCaseLetter", "sA\n", kUnknownChar},
        BadMap{"ByteOrderMark", "\xEF\xBB\xBFs\n", kUnknownChar},
        BadMap{"Byte128", "s\x80\n", kUnknownChar},
        BadMap{"Byte255", "s\xff\n", kUnknownChar},
        BadMap{"NulByte", std::string("s\0\n", 3), kUnknownChar},
        BadMap{"VerticalTab", "s\v.\n", kUnknownChar},
        BadMap{"FormFeed", "s.\n\f..\n", kUnknownChar},
        BadMap{"LoneCrInFirstLine", "s\r.\n", kUnknownChar},
        BadMap{"CrAtEndOfFirstLine", "s.\r", kUnknownChar},
        BadMap{"CrBeforeCrLfInFirstLine", "s.\r\r\n..\r\n", kUnknownChar},
        BadMap{"LoneCrAmongCellsOfLaterLine", "s.\n.\r.\n", kUnknownChar},
        BadMap{"StrayByteInLaterLine", "s.\n#.\n", kUnknownChar},
        BadMap{"LaterLineOneCellShort", "s..\n..\n", kUnknownChar},
        BadMap{"LaterLineShortAtEndOfFile", "s..\n..", kUnknownChar},
        BadMap{"LaterLineShortWithCrLf", "s.\r\n.\r\n", kUnknownChar},
        BadMap{"CtrlZInsideLaterLine", "s..\n." + kCtrlZ + ".\n", kUnknownChar},
        BadMap{"ExtraEmptyLineAtEnd", "s.\n..\n\n", kUnknownChar},
        BadMap{"ExtraEmptyLineAtEndCrLf", "s.\r\n..\r\n\r\n", kUnknownChar},
        BadMap{"EmptyLineRightAfterFirstLine", "s\n\n", kUnknownChar},
        BadMap{"EmptyLineBetweenRows", "s.\n\n..\n", kUnknownChar},
        BadMap{"BlankLineAtEnd", "s.\n..\n \t\n", kUnknownChar},
        BadMap{"BlanksAtEndOfFile", "s.\n..\n  ", kUnknownChar},
        BadMap{"StrayByteBeatsMissingStart", "..\n.#\n", kUnknownChar},
        BadMap{"StrayByteBeforeSecondStart", "s#s\n", kUnknownChar},
        BadMap{"StrayByteBeatsWidthLimit", kStart256 + "#\n", kUnknownChar},
        BadMap{"StrayByteInFirstLineBeyondColumn255", kStart256 + ".#\n", kUnknownChar},
        BadMap{"ShortRow256BeatsRowLimit", map_of_rows(255) + ".\n", kUnknownChar},
        BadMap{"EmptyLineAfterRow255", map_of_rows(255) + "\n", kUnknownChar}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    TwoStarts, RejectsMap,
    ::testing::Values(
        BadMap{"InFirstLine", "ss\n", kTwoStarts},
        BadMap{"UpperCaseSecondStart", "s.\n.S\n", kTwoStarts},
        BadMap{"UpperCaseBoth", "S.\nS.\n", kTwoStarts},
        BadMap{"BeatsLaterStrayByte", "s.\n.s\n#.\n", kTwoStarts},
        BadMap{"BeatsStrayByteInSameLine", "s.\ns#\n", kTwoStarts},
        BadMap{"BeatsShortRow", "s..\ns.\n", kTwoStarts},
        BadMap{"BeatsTrailingJunk", "s.\n.s#\n", kTwoStarts},
        BadMap{"BeatsWidthLimit", kStart256 + "s\n", kTwoStarts},
        BadMap{"BeyondColumn255", kFree256 + "ss\n", kTwoStarts},
        BadMap{"InRow256BeatsRowLimit", map_of_rows(255) + "s.\n", kTwoStarts}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    NotRectangular, RejectsMap,
    ::testing::Values(
        BadMap{"LaterLineOneCellTooMany", "s..\n....\n", kNotRectangular},
        BadMap{"CellAfterTrailingBlanks", "s.\n.. .\n", kNotRectangular},
        BadMap{"StrayByteAfterLastCell", "s.\n..#\n", kNotRectangular},
        BadMap{"LoneCrAfterLastCell", "s.\n..\r.\n", kNotRectangular},
        BadMap{"LoneCrAtEndOfFile", "s.\n..\r", kNotRectangular},
        BadMap{"CrCrLfInLaterLine", "s.\n..\r\r\n", kNotRectangular},
        BadMap{"BeatsMissingStart", "..\n...\n", kNotRectangular},
        BadMap{"EmptyFirstLineThenCells", "\ns\n", kNotRectangular},
        BadMap{"BlankFirstLineThenCells", " \t\n..s\n", kNotRectangular},
        BadMap{"TrailingJunkInRow256BeatsRowLimit", map_of_rows(255) + "..x\n",
               kNotRectangular}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    TooBig, RejectsMap,
    ::testing::Values(
        BadMap{"FirstLine256Cells", kStart256 + "\n", kMapTooBig},
        BadMap{"FirstLine256CellsAtEndOfFile", kStart256, kMapTooBig},
        BadMap{"FirstLine256CellsWithBlanks", " " + kStart256 + "\t \n", kMapTooBig},
        BadMap{"FirstLine256CellsBeatsMissingStart", kFree256 + "\n", kMapTooBig},
        BadMap{"FirstLine256CellsBeatsBadLaterLine", kStart256 + "\n#\n", kMapTooBig},
        BadMap{"FirstLine70000Cells", "s" + std::string(70000, '.') + "\n", kMapTooBig},
        BadMap{"Rows256", map_of_rows(256), kMapTooBig},
        BadMap{"Rows256NoLastLineEnd", map_of_rows(255) + "..", kMapTooBig},
        BadMap{"Rows256BeatsMissingStart", repeat("..\n", 256), kMapTooBig},
        BadMap{"Rows256BeatsLaterStrayByte", map_of_rows(256) + "#\n", kMapTooBig},
        BadMap{"EmptyFirstLineThen256BlankLines", "\n" + repeat("\n", 256), kMapTooBig},
        BadMap{"EmptyFirstLineThen256LinesOfBlanks", "\n" + repeat(" \t\n", 256), kMapTooBig}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Every byte value in a cell position of the first line and of a later line.
TEST(LoadMap, EveryByteInACellPosition) {
  for (int b = 0; b < 256; ++b) {
    // Built from a length and a character, so that byte 0 gives a string of one byte rather than
    // an empty one.
    std::string byte(1, static_cast<char>(b));
    // The set is a view without the terminating zero of its literal, so byte 0 is not found in it
    // and stays an unknown character.
    auto one_of = [&](std::string_view set) { return set.find(byte[0]) != set.npos; };
    // Both results start as the common outcome, and the branches below handle the exceptions. A
    // carriage return stays here as well, since in both files it is followed by a cell and not by
    // a line feed.
    Failure in_first_line = msg::kUnknownChar;
    Failure in_later_line = msg::kUnknownChar;
    if (one_of(".:cxCX")) {
      in_first_line = in_later_line = std::nullopt;
    } else if (one_of("sS")) {
      // Both files already begin with a start cell, so this byte makes a second one.
      in_first_line = in_later_line = msg::kTwoStarts;
    } else if (one_of(" \t\n\x1a")) {
      // In the first line a blank takes no column and a line feed or byte 26
      // ends the line or the file early, all leaving a good map; in a later
      // line each leaves the line one cell short.
      in_first_line = std::nullopt;
    }
    // With a line feed the file reads "s", then "." as a second row; with a space it is the single
    // row "s."; with byte 26 it is just "s".
    EXPECT_EQ(load_map_bytes("s" + byte + ".\n").result, in_first_line) << "byte " << b;
    // The first line sets the width to 3, and the byte takes the middle column of the second. If
    // it is a blank, only two cells remain and the line feed is met in the third column.
    EXPECT_EQ(load_map_bytes("s..\n." + byte + ".\n").result, in_later_line) << "byte " << b;
  }
}

// The directory exists but the file was not written, so opening it is what fails.
TEST(LoadMap, MissingFileCannotBeOpened) {
  TempDir dir;
  // On the heap because the grid alone takes some 65,000 bytes.
  auto map = std::make_unique<TrackMap>();
  EXPECT_EQ(map->load_map(dir.file("missing.map").c_str()), msg::kMapOpen);
}

// On Linux the C library can open a directory for reading and fails only on the first read. The
// loader still has to report it as a file it could not open, not as an empty map without a start.
TEST(LoadMap, DirectoryCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("track.map"));
  auto map = std::make_unique<TrackMap>();
  EXPECT_EQ(map->load_map(dir.file("track.map").c_str()), msg::kMapOpen);
}

// ---------------------------------------------------------------------------
// Nothing is stored beyond column 254 or row 254.

// A map placed in a larger arena of marked bytes, so that stores past the grid
// show up in the struct's padding or behind the struct.
class GuardedMap {
 public:
  // The order matters: mark the arena, construct the map in it, then take the snapshot. What
  // construction writes is thus part of the snapshot, and later differences come from loading.
  GuardedMap() {
    std::fill(std::begin(arena_), std::end(arena_), kMark);
    map_ = new (arena_) TrackMap;
    std::memcpy(before_, arena_, sizeof arena_);
  }
  // The map lives inside this object, so the reference is good only as long as the object is.
  TrackMap& map() { return *map_; }

  // The bytes after the grid that belong to no field, and the bytes after the
  // struct, are as they were before loading.
  bool untouched_beyond_grid() const {
    // Offset of the first byte after the grid, counted from the start of the arena, where the
    // struct begins.
    std::size_t grid_end = offsetof(TrackMap, cells) + sizeof map_->cells;
    // Relies on start_x being the first field after the grid. If the struct is reordered, the span
    // between the two offsets must be chosen anew; with start_x before the grid, the subtraction
    // below would wrap to a huge length.
    std::size_t padding_end = offsetof(TrackMap, start_x);
    // Two spans are compared: the padding after the grid, which may be empty and then counts as
    // equal, and the room behind the struct. The fields between them are left out because loading
    // sets them.
    return std::memcmp(arena_ + grid_end, before_ + grid_end, padding_end - grid_end) == 0 &&
           std::memcmp(arena_ + sizeof(TrackMap), before_ + sizeof(TrackMap),
                       sizeof arena_ - sizeof(TrackMap)) == 0;
  }

 private:
  // Differs from the cells that the tests put past the limits, so a stray store of one changes a
  // byte.
  static constexpr unsigned char kMark = 0xA5;
  // Room behind the struct for the columns of a first line of 511 cells.
  alignas(TrackMap) unsigned char arena_[sizeof(TrackMap) + 257 * 255];
  // As large as the arena, so the same offsets serve for both.
  unsigned char before_[sizeof arena_];
  // Points into arena_, so a copied object would refer to the arena of the one it came from; the
  // tests create it in place on the heap.
  TrackMap* map_;
};

// The loader must read the over-long line to its end without storing the excess. Cell 510 of row 0
// would have index 510 * 255 = 130050, which is 65025 past a grid of 255 columns and still inside
// the extra 257 * 255 = 65535 bytes, so a stray store is seen without leaving the arena.
TEST(LoadMap, StoresNoCellBeyondColumn254) {
  TempDir dir;
  auto guarded = std::make_unique<GuardedMap>();
  // 511 cells: columns 0 to 254 fit the grid and 255 to 510 do not.
  std::string path = dir.write("wide.map", "s" + std::string(510, 'x') + "\n");
  EXPECT_EQ(guarded->map().load_map(path.c_str()), msg::kMapTooBig);
  EXPECT_TRUE(guarded->untouched_beyond_grid());
  // The last column that fits was stored, which shows that the guard bytes are unchanged because
  // of the limit and not because nothing was written.
  EXPECT_EQ(guarded->map().cells[254 * 255], 'x');
}

TEST(LoadMap, StoresNoCellOfRow255) {
  // Row 255 of column x would lie on row 0 of column x + 1.
  TempDir dir;
  auto guarded = std::make_unique<GuardedMap>();
  // One start row and 254 free rows fill the grid; row 255 is made of walls, so that its cells can
  // be told from the free ones they would overwrite.
  std::string path = dir.write(
      "tall.map", lines({kStart255}) + repeat(kFree255 + "\n", 254) + std::string(255, 'x') + "\n");
  EXPECT_EQ(guarded->map().load_map(path.c_str()), msg::kMapTooBig);
  // Covers column 254, whose row 255 would have index 254 * 255 + 255 = 65025, just past the grid
  // instead of on another column.
  EXPECT_TRUE(guarded->untouched_beyond_grid());
  const TrackMap& map = guarded->map();
  EXPECT_EQ(map.cell(0, 0), 's');
  // Starts at 1 because a cell at row 255 of column x - 1 would land on row 0 of column x: for
  // column 0 that is index 255, the top of column 1. A wall here means such a store took place.
  for (int x = 1; x < 255; ++x) EXPECT_EQ(map.cell(x, 0), '.') << "column " << x;
  // Row 254 is the last that fits and must have been stored in full.
  for (int x = 0; x < 255; ++x) EXPECT_EQ(map.cell(x, 254), '.') << "column " << x;
}

}  // namespace
}  // namespace racetrack::testing
