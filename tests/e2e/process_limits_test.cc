// The built programs under the limits and file-system facts of a POSIX
// system: a 32 KiB stack, a file-size limit, standard output a pipe nobody
// reads, a full file system, hard and symbolic links and permission bits.
// Every run ends with its one line (or none) and exit status 0, and a write
// that fails keeps the old file byte for byte and leaves no file behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

namespace fs = std::filesystem;

// The largest real track, whose route and picture are the longest outputs.
std::string largest_track() {
  std::string best;
  for (const auto& e : fs::directory_iterator(tracks_dir())) {
    if (e.path().extension() != ".map") continue;
    if (best.empty() || fs::file_size(e.path()) > fs::file_size(best)) best = e.path().string();
  }
  return best;
}

constexpr char kOld[] = "the old file\r\n";
const std::string kRouteWrite(msg::kRouteWrite);
const std::string kPictureWrite(msg::kPictureWrite);

unsigned mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The output of an unlimited run of solve or draw, to compare against, under
// a name with the given ending (".html" for a page).
std::string reference_output(const std::string& program, const std::string& map,
                             const std::string& route, const std::string& ending = "") {
  TempDir dir;
  std::string out = dir.file("out" + ending);
  std::vector<std::string> args = {map};
  if (program == draw_binary()) args.push_back(route);
  args.push_back(out);
  expect_silent(run_program(program, args));
  return read_file(out);
}

// The programs' stack limit: 32 KiB, twice the loader's own floor (below
// it even /usr/bin/env fails now and then); four times that with
// AddressSanitizer, whose frames are larger and whose own allocator needs
// kilobytes of stack.
unsigned long long small_stack_limit() {
  return programs_address_sanitized() ? 128 << 10 : 32 << 10;
}

TEST(StackLimit, AllThreeProgramsWorkWithA32KiBStack) {
  TempDir dir;
  const std::string track = largest_track();
  const std::string route = dir.file("track.route");
  RunOptions small_stack;
  small_stack.stack_limit = small_stack_limit();

  expect_silent(run_program(solve_binary(), {track, route}, small_stack));
  EXPECT_EQ(read_file(route), reference_output(solve_binary(), track, ""));

  RunResult checked = run_program(test_binary(), {track, route}, small_stack);
  EXPECT_EQ(checked.out, run_program(test_binary(), {track, route}).out);
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.err, "");

  const std::string picture = dir.file("track.svg");
  expect_silent(run_program(draw_binary(), {track, route, picture}, small_stack));
  EXPECT_EQ(read_file(picture), reference_output(draw_binary(), track, route));
  const std::string page = dir.file("track.html");
  expect_silent(run_program(draw_binary(), {track, route, page}, small_stack));
  EXPECT_EQ(read_file(page), reference_output(draw_binary(), track, route, ".html"));

  // The failure paths too: a map fault read to its end, and a missing file.
  const std::string bad = dir.write("bad.map", std::string(20000, '.') + "\n");
  expect_printed(run_program(test_binary(), {bad, route}, small_stack), msg::kMapTooBig);
  expect_printed(run_program(solve_binary(), {dir.file("none.map"), route}, small_stack),
                 msg::kMapOpen);
}

// A hundred runs of each: a stack that only just suffices fails now and
// then, as the loader's and the system's own needs vary from run to run.
TEST(StackLimit, TheCrashExampleAHundredTimes) {
  TempDir dir;
  const std::string route = dir.file("crash.route");
  const std::string picture = dir.file("crash.svg");
  RunOptions small_stack;
  small_stack.stack_limit = small_stack_limit();
  const std::string expected_route = read_file(crash_route());
  const std::string expected_picture = reference_output(draw_binary(), crash_map(), crash_route());
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE(run);
    write_file(route, "");
    write_file(picture, "");
    expect_silent(run_program(solve_binary(), {crash_map(), route}, small_stack));
    ASSERT_EQ(read_file(route), expected_route);
    expect_printed(run_program(test_binary(), {crash_map(), route}, small_stack),
                   "Trasa je v poradku, ma 6 kroku.");
    expect_silent(run_program(draw_binary(), {crash_map(), route, picture}, small_stack));
    ASSERT_EQ(read_file(picture), expected_picture);
  }
}

// The search's threads work on small stacks of their own: every level
// expanded as planes and shared among seven threads, a hundred times, on an
// open map whose last levels hold tens of thousands of states.
TEST(StackLimit, ASearchThatSharesItsLevelsAHundredTimes) {
  TempDir dir;
  const std::string map = dir.write("open.map", open_map(120, 120, true));
  const std::string route = dir.file("open.route");
  const std::string expected = reference_output(solve_binary(), map, "");
  RunOptions small_stack;
  small_stack.stack_limit = small_stack_limit();
  const std::string report = dir.file("report");
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE(run);
    write_file(route, "");
    expect_silent(
        run_program(RACETRACK_FORCED_SEARCH_BINARY, {"7", "0", map, route, report}, small_stack));
    ASSERT_EQ(read_file(route), expected);
    int threads = 0, shared = 0, planes = 0, fell_back = 0;
    ASSERT_EQ(std::sscanf(read_file(report).c_str(), "%d %d %d %d", &threads, &shared, &planes,
                          &fell_back),
              4);
    ASSERT_EQ(threads, 7) << "seven threads shared the levels";
    ASSERT_GT(shared, 10);
  }
}

// The ways of writing a file that fail under a file-size limit or on a full
// file system: a new content too long for the room left.
struct WriteCase {
  const char* what;
  std::string program;
  std::string map;
  std::string route;  // read by draw only
  std::string line;
};

std::vector<WriteCase> write_cases() {
  return {
      {"solve", solve_binary(), crash_map(), "", kRouteWrite},
      {"solve, a long route", solve_binary(), largest_track(), "", kRouteWrite},
      {"draw", draw_binary(), crash_map(), crash_route(), kPictureWrite},
  };
}

// Runs the case writing to `output`.
RunResult run_write(const WriteCase& c, const std::string& output, const RunOptions& options) {
  std::vector<std::string> args = {c.map};
  if (!c.route.empty()) args.push_back(c.route);
  args.push_back(output);
  return run_program(c.program, args, options);
}

TEST(FileSizeLimit, AFailedWriteKeepsTheOldFileAndLeavesNoOtherFile) {
  RunOptions limited;
  limited.file_size_limit = 20;  // shorter than any route or picture here
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string old = dir.write("old.out", kOld);
    expect_printed(run_write(c, old, limited), c.line);
    EXPECT_EQ(read_file(old), kOld);
    // A new name gets no file at all.
    expect_printed(run_write(c, dir.file("new.out"), limited), c.line);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"old.out"}));
  }
}

TEST(ClosedStandardOutput, ALineNobodyReadsStillEndsWithStatusZero) {
  TempDir dir;
  const std::string bad_map = dir.write("bad.map", "s.q\n");
  const std::vector<std::vector<std::string>> runs = {
      {test_binary(), crash_map(), crash_route()},
      {test_binary()},
      {solve_binary(), bad_map, dir.file("x.route")},
      {solve_binary()},
      {draw_binary(), crash_map(), crash_route(), dir.path()},
      {draw_binary()},
  };
  RunOptions closed;
  closed.closed_stdout = true;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.size() > 1 ? run[0] + " " + run[1] : run[0]);
    RunResult r = run_program(run[0], {run.begin() + 1, run.end()}, closed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

// A small tmpfs mounted for the test and filled to its last byte. Where the
// test may not mount (it is not root), a file-size limit of the bytes already
// written stands in for the full disk: the write fails the same way.
class FullFolder {
 public:
  FullFolder() {
    path_ = dir_.file("full");
    fs::create_directory(path_);
    mounted_ = mount("racetrack-full", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
    try {
      write_file(old_file(), kOld);
      if (mounted_) {
        std::ofstream filler(path_ + "/filler", std::ios::binary);
        std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) filler.flush();
      }
    } catch (...) {
      if (mounted_) umount2(path_.c_str(), MNT_DETACH);  // no destructor runs
      throw;
    }
  }
  ~FullFolder() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string old_file() const { return path_ + "/old.out"; }
  RunOptions options() const {
    RunOptions options;
    if (!mounted_) options.file_size_limit = 1;
    return options;
  }

 private:
  TempDir dir_;
  std::string path_;
  bool mounted_ = false;
};

TEST(FullFileSystem, AFailedWriteKeepsTheOldFileAndLeavesNoOtherFile) {
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.what);
    FullFolder full;
    const std::vector<std::string> before = directory_entries(full.path());
    expect_printed(run_write(c, full.old_file(), full.options()), c.line);
    EXPECT_EQ(read_file(full.old_file()), kOld);
    expect_printed(run_write(c, full.path() + "/new.out", full.options()), c.line);
    EXPECT_EQ(directory_entries(full.path()), before);
  }
}

TEST(Links, AHardLinkedFileIsWrittenInPlaceUnderBothNames) {
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir.write("one.out", kOld);
    const std::string other = dir.file("two.out");
    fs::create_hard_link(name, other);
    expect_silent(run_write(c, name, {}));
    const std::string expected = reference_output(c.program, c.map, c.route);
    EXPECT_EQ(read_file(name), expected);
    EXPECT_EQ(read_file(other), expected);
    EXPECT_EQ(fs::hard_link_count(name), 2u);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"one.out", "two.out"}));
  }
}

TEST(Links, ASymbolicLinkStaysALinkToTheNewContent) {
  RunOptions limited;
  limited.file_size_limit = 20;
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.what);
    TempDir links, targets;
    const std::string target = targets.write("target.out", kOld);
    const std::string link = links.file("link.out");
    fs::create_symlink(target, link);

    // A failed write keeps the old target.
    expect_printed(run_write(c, link, limited), c.line);
    EXPECT_EQ(read_file(target), kOld);

    expect_silent(run_write(c, link, {}));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(read_file(target), reference_output(c.program, c.map, c.route));
    EXPECT_EQ(directory_entries(links.path()), (std::vector<std::string>{"link.out"}));
    EXPECT_EQ(directory_entries(targets.path()), (std::vector<std::string>{"target.out"}));
  }
}

TEST(Links, AnOutputLinkedToAnInputLeavesTheInputAlone) {
  TempDir dir;
  const std::string map_text = read_file(crash_map());
  const std::string route_text = read_file(crash_route());
  const std::string map = dir.write("crash.map", map_text);
  const std::string route = dir.write("crash.route", route_text);
  fs::create_hard_link(map, dir.file("map.hard"));
  fs::create_symlink(map, dir.file("map.soft"));
  fs::create_hard_link(route, dir.file("route.hard"));
  fs::create_symlink(route, dir.file("route.soft"));
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::string create(msg::kRouteCreate);
  const Case cases[] = {
      {{solve_binary(), map, dir.file("map.hard")}, create},
      {{solve_binary(), map, dir.file("map.soft")}, create},
      {{solve_binary(), dir.file("map.soft"), map}, create},
      {{draw_binary(), map, route, dir.file("map.hard")}, kPictureWrite},
      {{draw_binary(), map, route, dir.file("map.soft")}, kPictureWrite},
      {{draw_binary(), map, route, dir.file("route.hard")}, kPictureWrite},
      {{draw_binary(), map, route, dir.file("route.soft")}, kPictureWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    expect_printed(run_program(c.args[0], {c.args.begin() + 1, c.args.end()}), c.line);
    EXPECT_EQ(read_file(map), map_text);
    EXPECT_EQ(read_file(route), route_text);
  }
}

TEST(Permissions, AReplacedFileKeepsItsPermissionBitsAndANewOneGetsTheUsual) {
  mode_t mask = umask(0);
  umask(mask);
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (unsigned mode : {0640u, 0604u, 0755u}) {
      const std::string old = dir.write("old.out", kOld);
      fs::permissions(old, static_cast<fs::perms>(mode));
      expect_silent(run_write(c, old, {}));
      EXPECT_EQ(mode_of(old), mode);
    }
    const std::string fresh = dir.file("new.out");
    expect_silent(run_write(c, fresh, {}));
    EXPECT_EQ(mode_of(fresh), 0666u & ~mask);
  }
}

}  // namespace
}  // namespace racetrack::testing
