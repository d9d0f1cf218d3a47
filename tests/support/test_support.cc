/*
 * Starts programs and functions in child processes for the tests and collects what they print and
 * how they end, with small file and path helpers beside that. Environment variables choose the
 * binaries and the launcher; run_program turns them into argv and envp before it forks, reads both
 * output pipes while a watchdog thread keeps the time, and reaps the child last. in_child forks
 * without an exec, so its function works on a copy of the parent's memory and only the returned
 * string comes back. Set-up that fails in the parent throws, while a program that cannot be
 * executed shows as exit status 127.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace racetrack::testing {

namespace {

// The value of an environment variable, or an empty string.
std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A program under test: NAME and RACETRACK_PROGRAM_SUFFIX in
// RACETRACK_PROGRAM_DIR, or else this build's own.
std::string program_under_test(const std::string& name, const std::string& built) {
  // With the directory "/b" and the suffix ".exe", the name "solve" gives "/b/solve.exe". Without
  // a directory the suffix counts for nothing.
  const std::string dir = setting("RACETRACK_PROGRAM_DIR");
  if (dir.empty()) return built;
  return dir + "/" + name + setting("RACETRACK_PROGRAM_SUFFIX");
}

// The program that starts the programs under test, or an empty string:
// RACETRACK_PROGRAM_LAUNCHER by its path, or by its name on PATH or in
// /usr/lib/wine, where Debian keeps wine64.
std::string launcher() {
  if (!programs_from_elsewhere()) return "";
  const std::string name = setting("RACETRACK_PROGRAM_LAUNCHER");
  // An empty name means the programs start directly. A name with a slash is taken as a path and
  // returned unchecked, so a wrong one shows only when run_program tries to execute it.
  if (name.empty() || name.find('/') != std::string::npos) return name;
  std::string found = find_program(name);
  if (found.empty() && access(("/usr/lib/wine/" + name).c_str(), X_OK) == 0) {
    found = "/usr/lib/wine/" + name;
  }
  if (found.empty()) throw std::runtime_error("RACETRACK_PROGRAM_LAUNCHER " + name + " not found");
  return found;
}

}  // namespace

std::string solve_binary() { return program_under_test("solve", built_solve_binary()); }
std::string test_binary() { return program_under_test("test", built_test_binary()); }
std::string draw_binary() { return program_under_test("draw", built_draw_binary()); }
std::string built_solve_binary() { return RACETRACK_BUILT_SOLVE_BINARY; }
std::string built_test_binary() { return RACETRACK_BUILT_TEST_BINARY; }
std::string built_draw_binary() { return RACETRACK_BUILT_DRAW_BINARY; }
bool programs_from_elsewhere() { return !setting("RACETRACK_PROGRAM_DIR").empty(); }
std::string null_device() { return windows_programs() ? "NUL" : built_null_device(); }
std::string built_null_device() { return "/dev/null"; }
bool windows_programs() {
  return programs_from_elsewhere() && setting("RACETRACK_PROGRAM_SUFFIX") == ".exe";
}
std::string source_dir() { return RACETRACK_SOURCE_DIR; }
std::string examples_dir() { return source_dir() + "/examples"; }
std::string tracks_dir() { return source_dir() + "/tests/tracks"; }
std::string crash_map() { return examples_dir() + "/crash.map"; }
std::string crash_route() { return examples_dir() + "/crash.route"; }

// RACETRACK_ADDRESS_SANITIZED: the build's libraries and programs carry the
// address sanitizer (the tests' own code may not).
bool programs_address_sanitized() {
#ifdef RACETRACK_ADDRESS_SANITIZED
  return true;
#else
  return false;
#endif
}

bool address_space_limits_work() { return !programs_address_sanitized(); }

TempDir::TempDir() {
  // mkdtemp writes the final name over the six X's in place, so it needs this writable string,
  // which then holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "racetrack-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code reports a failed removal there instead of throwing, which a
  // destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  std::string p = file(name);
  write_file(p, bytes);
  return p;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that did not open leaves the stream failed, so this check after the write catches that
  // case too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> map_files(const std::string& folder) {
  std::vector<std::string> maps;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".map") maps.push_back(entry.path().string());
  }
  // The directory iterator gives its entries in no fixed order; sorting makes the list the same on
  // every machine.
  std::sort(maps.begin(), maps.end());
  return maps;
}

std::string base64url(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Three bytes make a 24-bit number, cut into four 6-bit digits from the top. A last group of one
  // byte gives two digits and one of two bytes gives three: "Hi" is 0x486900, with the digits 18,
  // 6 and 36, so "SGk".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to unsigned char keeps a byte above 127 from being sign-extended, which would set
    // the high bits and send the index past the digits.
    unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    if (i + 1 < bytes.size()) out += kDigits[(n >> 6) & 63];
    if (i + 2 < bytes.size()) out += kDigits[n & 63];
  }
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool file_exists(const std::string& path) {
  // stat follows symbolic links, so a link whose target is gone counts as missing, and a directory
  // counts as existing.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH stands for the current directory, as in a shell.
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

std::string required_program(const std::string& name) {
  const std::string path = find_program(name);
  // EXPECT records the failure but does not stop the test, so the caller still gets the empty path
  // back.
  EXPECT_FALSE(path.empty()) << name << " is missing: tools/install-deps installs it";
  return path;
}

namespace {

// Reads everything from two pipes until both close.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  char buf[65536];
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // select overwrites the set, so it is built anew each round. A pipe at its end is left out,
    // since it would be reported readable again and again and the loop would spin. Watching both
    // at once matters: reading one to its end first could leave the child blocked on the other,
    // full one.
    fd_set set;
    FD_ZERO(&set);
    if (out_open) FD_SET(out_fd, &set);
    if (err_open) FD_SET(err_fd, &set);
    int n = select(std::max(out_fd, err_fd) + 1, &set, nullptr, nullptr, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (auto [fd, open, dest] : {std::tuple{out_fd, &out_open, &out}, {err_fd, &err_open, &err}}) {
      if (*open && FD_ISSET(fd, &set)) {
        ssize_t got = read(fd, buf, sizeof buf);
        // Zero is the end of the pipe; a read error is treated the same way, so the loop still
        // ends.
        if (got <= 0) {
          *open = false;
        } else {
          dest->append(buf, static_cast<std::size_t>(got));
        }
      }
    }
  }
}

// The backtraces of every thread of a running process, from gdb, which
// stops the process while it reads them and lets it go on after.
std::string thread_backtraces(pid_t pid) {
  // The timeout bounds gdb itself, because the watchdog kills the child only after this returns.
  // Standard error is joined in, so gdb's own complaints show up in the text.
  const std::string command = "timeout 120 gdb -batch -nx -ex 'thread apply all bt' -p " +
                              std::to_string(pid) + " </dev/null 2>&1";
  std::string text;
  if (FILE* gdb = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, gdb)) > 0;) text.append(buffer, n);
    pclose(gdb);
  }
  return text.empty() ? std::string("(gdb gave nothing)\n") : text;
}

}  // namespace

RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                      const RunOptions& options) {
  std::vector<std::string> command;
  const std::string starter = launcher();
  // Only the three programs under test go through the launcher, recognised by their exact path;
  // any other tool is started directly.
  const bool launched = !starter.empty() && (binary == solve_binary() || binary == test_binary() ||
                                             binary == draw_binary());
  if (launched) command.push_back(starter);
  command.push_back(binary);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of command, which must therefore stay unchanged from here
  // until execve. The same holds for envp and settings below.
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Under wine: the prefix of the wine session, none of wine's own notes
  // (they would go to standard error), and a UTF-8 locale, by which wine
  // turns the UTF-8 bytes of Linux file names and arguments into the
  // Windows side's Unicode (in the C locale it would mangle every byte
  // outside ASCII before the program sees it).
  std::vector<std::string> settings;
  if (launched && setting("RACETRACK_PROGRAM_LAUNCHER").find("wine") != std::string::npos) {
    settings = {std::string("WINEPREFIX=") + RACETRACK_WINE_PREFIX, "WINEDEBUG=-all",
                "WINEDLLOVERRIDES=mscoree,mshtml=", "LC_ALL=C.UTF-8"};
  }
  settings.insert(settings.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    // The name keeps its "=", so a setting "PATH=/b" replaces the entry "PATH=/bin" but leaves
    // "PATHEXT=x" alone.
    const auto name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& s : settings) replaced |= s.compare(0, name.size(), name) == 0;
    if (!replaced) envp.push_back(*e);
  }
  envp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    // This replaces the pipe to the parent on descriptor 1 by one whose only reader is closed
    // before the program starts, so its first write to standard output already fails.
    if (options.closed_stdout) {
      int gone[2];
      if (pipe(gone) != 0) _exit(127);
      dup2(gone[1], 1);
      close(gone[0]);
      close(gone[1]);
    }
    // The exit status tells which step failed: 125 for the user and groups, 126 for the directory,
    // 127 for a limit or the exec.
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
      _exit(126);
    }
    if (options.address_space_limit != 0) {
      struct rlimit limit {
        options.address_space_limit, options.address_space_limit
      };
      setrlimit(RLIMIT_AS, &limit);
    }
    // The limits of `ulimit -s` and `prlimit --fsize`, and the signals' default
    // actions as a shell leaves them.
    for (auto [resource, bytes] :
         {std::pair{RLIMIT_STACK, options.stack_limit}, {RLIMIT_FSIZE, options.file_size_limit}}) {
      // Zero leaves the limit the test itself runs under.
      if (bytes == 0) continue;
      struct rlimit limit {
        bytes, bytes
      };
      if (setrlimit(resource, &limit) != 0) _exit(127);
    }
    // A signal ignored in the parent would stay ignored across execve, so both are set back by
    // hand.
    for (int sig : {SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
    // A program that a test ends with SIGQUIT leaves no core file.
    struct rlimit no_core {
      0, 0
    };
    setrlimit(RLIMIT_CORE, &no_core);
    if (options.run_as) {
      const RunAs& as = *options.run_as;
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups.
      if (setgroups(as.groups.size(), as.groups.data()) != 0 || setgid(as.gid) != 0 ||
          setuid(as.uid) != 0) {
        _exit(125);
      }
    }
    // execve does not search PATH, and it resolves a relative path from the working directory set
    // above.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its own write ends, or drain would never see the pipes close.
  close(out_pipe[1]);
  close(err_pipe[1]);

  // A watchdog kills a child that runs too long, so a hang fails the test;
  // first it takes the backtraces of the child's threads, to show where it
  // stood.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::string backtraces;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // False comes back only when the time is up and done is still unset. The lock is then held
    // through the backtraces and the kill.
    if (!finished.wait_for(lock, std::chrono::seconds(options.timeout_seconds),
                           [&] { return done; })) {
      backtraces = thread_backtraces(pid);
      kill(pid, SIGKILL);
    }
  });

  std::thread observer;
  if (options.while_running) observer = std::thread(options.while_running, pid);

  RunResult result;
  // Reading goes on while the program runs; waiting for its exit first would hang as soon as its
  // output filled a pipe.
  drain(out_pipe[0], err_pipe[0], result.out, result.err);
  close(out_pipe[0]);
  close(err_pipe[0]);
  // Wait for the exit without reaping, so the watchdog never signals a
  // process id that could already belong to another process.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  if (observer.joinable()) observer.join();
  int wstatus = 0;
  // Both threads that were given the process id have ended, so the id may now be released.
  waitpid(pid, &wstatus, 0);
  // thread_backtraces never returns an empty text, so text here means the watchdog fired.
  if (!backtraces.empty()) {
    result.err += "\n[killed after " + std::to_string(options.timeout_seconds) +
                  " s; its threads stood at]\n" + backtraces;
  }
  // An exit with 3 gives status 3 and signal 0; a kill by SIGKILL gives status -1 and signal 9.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return result;
}

void expect_printed(const RunResult& run, std::string_view line) {
  EXPECT_EQ(run.out, std::string(line) + "\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

void expect_silent(const RunResult& run) {
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

std::string in_child(const std::function<std::string()>& fn) {
  int p[2];
  if (pipe(p) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(p[0]);
    std::string result = fn();
    std::size_t done = 0;
    while (done < result.size()) {
      // A pipe may take only part of a long string, so the rest is offered again from done
      // onwards.
      ssize_t n = write(p[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(p[1]);
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // whose text would otherwise come out twice.
    _exit(0);
  }
  close(p[1]);
  std::string result;
  char buf[65536];
  // The parent reads to the end before it waits, since a result larger than the pipe would keep
  // the child from exiting.
  for (;;) {
    ssize_t n = read(p[0], buf, sizeof buf);
    if (n <= 0) break;
    result.append(buf, static_cast<std::size_t>(n));
  }
  close(p[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A child ended by a signal, such as the alarm in search_in_child, lands here, and what it had
  // written is dropped.
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
    throw std::runtime_error("child did not finish normally");
  }
  return result;
}

}  // namespace racetrack::testing
