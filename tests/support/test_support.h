#ifndef RACETRACK_TESTS_SUPPORT_TEST_SUPPORT_H_
#define RACETRACK_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace racetrack::testing {

// The programs the end-to-end tests run: this build's own, or another
// build's, named by the environment when the tests run (RACETRACK_PROGRAM_DIR
// and RACETRACK_PROGRAM_SUFFIX), which run_program starts through its
// launcher (RACETRACK_PROGRAM_LAUNCHER, e.g. wine64, in this build's wine
// prefix).
std::string solve_binary();
std::string test_binary();
std::string draw_binary();
// The programs this build made, whichever programs the tests run: the
// yardstick for another build's.
std::string built_solve_binary();
std::string built_test_binary();
std::string built_draw_binary();
// True when the tests run another build's programs.
bool programs_from_elsewhere();
// The file name that the programs under test open as the null device: NUL
// for Windows programs, /dev/null for the others.
std::string null_device();
// The null device of this build's own programs.
std::string built_null_device();
// True when the programs under test are Windows ones (run under wine).
bool windows_programs();
std::string source_dir();    // the project's root
std::string examples_dir();  // source_dir() + "/examples"
std::string tracks_dir();    // source_dir() + "/tests/tracks": the real tracks
// The shipped crash example: its map and its route file.
std::string crash_map();
std::string crash_route();
// The bytes of the crash example's route file, as solve writes it.
inline const std::string kCrashRoute = "1, 0\r\n1, 0\r\n1, 0\r\n1, -1\r\n-1, 1\r\n0, -1\r\n";

// A fresh directory, removed with everything in it when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Writes bytes to a file of this directory and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
// The whole file; throws when it cannot be read.
std::string read_file(const std::string& path);

// The map files (*.map) of a folder, as paths, sorted.
std::vector<std::string> map_files(const std::string& folder);

// Bytes in base64url, without padding (as the game page's address holds them).
std::string base64url(const std::string& bytes);
bool file_exists(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> directory_entries(const std::string& dir);

// The full path of a program found on PATH, or an empty string.
std::string find_program(const std::string& name);
// The full path of a program that tools/install-deps brings; the test fails
// when it is not on PATH.
std::string required_program(const std::string& name);

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended the program, if one did
};

// A user and group to run a program as, with its supplementary groups: no
// account is needed, any numbers do (the test must run as root).
struct RunAs {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups = {};
};

struct RunOptions {
  // Address-space limit for the child in bytes (RLIMIT_AS); 0 for none.
  unsigned long long address_space_limit = 0;
  // Killed after this many seconds, its threads' backtraces (from gdb) then
  // added to RunResult::err.
  int timeout_seconds = 60;
  // Stack limit for the child in bytes (RLIMIT_STACK, as `ulimit -s`); 0 for
  // none.
  unsigned long long stack_limit = 0;
  // Largest file the child may write, in bytes (RLIMIT_FSIZE, as
  // `prlimit --fsize`); 0 for none.
  unsigned long long file_size_limit = 0;
  // Standard output a pipe whose reader has gone: RunResult::out stays empty.
  bool closed_stdout = false;
  // The child's working directory; empty for the test's own.
  std::string working_directory = {};
  // Run as this user and group instead of the test's own.
  std::optional<RunAs> run_as = {};
  // Entries NAME=value added to the child's environment (replacing the
  // test's own of that name).
  std::vector<std::string> environment = {};
  // Called with the child's process id while it runs, on a thread of its
  // own; the child is not reaped before it returns.
  std::function<void(pid_t)> while_running = {};
};

// False in a build with AddressSanitizer, which reserves terabytes of address
// space: a test that sets address_space_limit skips itself there.
bool address_space_limits_work();
// Whether this build's libraries and programs carry the address sanitizer.
bool programs_address_sanitized();

// Runs a program with the given arguments (not including argv[0]) and
// captures its output and exit status. The child starts with every signal's
// default action, as from a shell. The programs under test (solve_binary()
// and the others) run through the launcher when there is one.
RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// Expects a run that printed exactly this one line and its CR LF, wrote
// nothing to standard error and exited with status 0.
void expect_printed(const RunResult& run, std::string_view line);

// Expects a run that printed nothing and exited with status 0.
void expect_silent(const RunResult& run);

// Runs fn in a forked child and returns what the child wrote into its result
// string. The solver's tables are static and filled once per process, so each
// search in a test runs in a child of its own.
std::string in_child(const std::function<std::string()>& fn);

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_TEST_SUPPORT_H_
