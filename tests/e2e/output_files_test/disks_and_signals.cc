// Output files on a full disk, with a flush to the disk or a rename that
// fails, and under a signal that ends the program: the old file is kept
// whole, or the content is copied into it, and no temporary file is left
// behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/output_files_test/output_files.h"
#include "tests/support/test_support.h"
#include "base/messages.h"

namespace racetrack::testing {
namespace {

// A small tmpfs for the life of the object.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& options) {
    ok_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (ok_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ok() const { return ok_; }
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool ok_ = false;
};

// Makes empty files until the disk has no inode left; returns how many.
int fill_inodes(const SmallDisk& disk) {
  int made = 0;
  for (;; ++made) {
    const int fd = open(disk.file("filler-" + std::to_string(made)).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return made;
    close(fd);
  }
}

// Fills the disk's blocks with one file.
void fill_blocks(const SmallDisk& disk) {
  std::FILE* f = std::fopen(disk.file("filler-blocks").c_str(), "wb");
  if (f == nullptr) return;  // no inode left
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  std::fclose(f);
}

// A disk that has no room for a temporary file beside the old one: the
// message of a failed write, and the old file whole (writing in place would
// cut it short); a new name is not made.
TEST(FullDisk, NoRoomForATemporaryFileKeepsTheOldFile) {
  REQUIRE_ROOT();
  struct Case {
    const char* what;
    bool no_block;  // as well as no inode
  };
  for (const Case& c : {Case{"no inode", false}, Case{"no inode and no block", true}}) {
    for (const OutputWriter& w : writers()) {
      SCOPED_TRACE(std::string(c.what) + ", " + w.what);
      SmallDisk disk("size=256k,nr_inodes=64,mode=0777");
      ASSERT_TRUE(disk.ok());
      const std::string old =
          old_file(disk.file(std::string("old") + w.ending), kAlice, kAlice, 0644);
      if (c.no_block) fill_blocks(disk);
      ASSERT_GT(fill_inodes(disk), 0);
      const std::vector<std::string> listing = directory_entries(disk.path());
      for (const RunOptions& options : {RunOptions{}, RunOptions{.run_as = kAsAlice}}) {
        expect_printed(w.run(old, options), w.write_line);
        EXPECT_EQ(read_file(old), kOld);
        expect_printed(w.run(disk.file(std::string("new") + w.ending), options), w.write_line);
        EXPECT_EQ(directory_entries(disk.path()), listing);
      }
    }
  }
}

// The programs with fsync and rename of the preloaded fs_faults library.
RunOptions with_faults(const std::vector<std::string>& settings) {
  RunOptions options;
  options.environment = settings;
  options.environment.push_back(std::string("LD_PRELOAD=") + RACETRACK_FS_FAULTS_LIBRARY);
  // A sanitized build's runtime would ask to be loaded first.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                ":verify_asan_link_order=0");
  return options;
}

TEST(FailingDisk, AFailedFlushToTheDiskKeepsTheOldFile) {
  const RunOptions failing = with_faults({"RACETRACK_FSYNC=fail"});
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string old = output_in(dir.path(), w);
    write_file(old, kOld);
    expect_printed(w.run(old, failing), w.write_line);
    EXPECT_EQ(read_file(old), kOld);
    expect_printed(w.run(output_in(dir.path(), w, "new"), failing), w.write_line);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{fs::path(old).filename()}));
  }
}

// Where the system refuses the rename only when it is asked (a file system
// that does not tell beforehand), the content is copied into the file.
TEST(FailingDisk, ARefusedRenameWritesTheFileInPlace) {
  const RunOptions refusing = with_faults({"RACETRACK_RENAME=EBUSY"});
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string old = output_in(dir.path(), w);
    write_file(old, kOld);
    const ino_t before = facts_of(old).st_ino;
    expect_silent(w.run(old, refusing));
    EXPECT_EQ(read_file(old), w.expected());
    EXPECT_EQ(facts_of(old).st_ino, before);
    const std::string fresh = output_in(dir.path(), w, "new");
    expect_silent(w.run(fresh, refusing));
    EXPECT_EQ(read_file(fresh), w.expected());
    EXPECT_EQ(directory_entries(dir.path()),
              (std::vector<std::string>{fs::path(fresh).filename(), fs::path(old).filename()}));
  }
}

// Sends `sig` to the program once a second name shows in the folder (its
// temporary file, complete and waiting for the disk), or after ten seconds.
std::function<void(pid_t)> signal_when_temporary(const std::string& dir, std::size_t names,
                                                 int sig) {
  return [dir, names, sig](pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (directory_entries(dir).size() <= names && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, sig);
  };
}

TEST(Signals, AnEndingSignalRemovesTheTemporaryFileAndEndsTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const OutputWriter& w : writers()) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", " + w.what);
      TempDir dir;
      const std::string old = output_in(dir.path(), w);
      write_file(old, kOld);
      RunOptions options = with_faults({"RACETRACK_FSYNC=wait:30"});
      options.while_running = signal_when_temporary(dir.path(), 1, sig);
      RunResult r = w.run(old, options);
      EXPECT_EQ(r.signal, sig);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(read_file(old), kOld);
      EXPECT_EQ(directory_entries(dir.path()),
                (std::vector<std::string>{fs::path(old).filename()}));

      // A new name is not made at all.
      options.while_running = signal_when_temporary(dir.path(), 1, sig);
      r = w.run(output_in(dir.path(), w, "new"), options);
      EXPECT_EQ(r.signal, sig);
      EXPECT_EQ(directory_entries(dir.path()),
                (std::vector<std::string>{fs::path(old).filename()}));
    }
  }
}

// A program started to ignore SIGHUP (nohup) goes on ignoring it.
TEST(Signals, AnIgnoredSignalStaysIgnored) {
  const std::string nohup = find_program("nohup");
  ASSERT_FALSE(nohup.empty());
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string old = output_in(dir.path(), w);
    write_file(old, kOld);
    RunOptions options = with_faults({"RACETRACK_FSYNC=wait:1"});
    options.while_running = signal_when_temporary(dir.path(), 1, SIGHUP);
    std::vector<std::string> args = {w.program};
    args.insert(args.end(), w.inputs.begin(), w.inputs.end());
    args.push_back(old);
    expect_silent(run_program(nohup, args, options));
    EXPECT_EQ(read_file(old), w.expected());
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{fs::path(old).filename()}));
  }
}

}  // namespace
}  // namespace racetrack::testing
