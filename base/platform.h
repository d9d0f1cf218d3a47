#ifndef RACETRACK_BASE_PLATFORM_H_
#define RACETRACK_BASE_PLATFORM_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Everything the programs ask of the operating system beyond the standard
// library. One source file per system implements it (platform_posix.cc,
// platform_windows.cc, platform_wasm.cc); CMake picks one, and no other file
// holds an #ifdef for the system.
namespace racetrack::platform {

// Sets the process up before a program does anything else: standard output
// puts out bytes unchanged (no LF to CR LF translation of its own), and no
// signal ends the program for a write (to a closed pipe, past a file-size
// limit): such a write fails like any other.
void prepare_process();

// The program's command-line arguments, argv[0] first, each one in the form
// open_file() takes: on POSIX systems argv itself; on Windows the wide command
// line in UTF-8, since main's argv holds the names in the ANSI code page,
// which cannot spell every file name.
class CommandLine {
 public:
  CommandLine(int argc, char** argv);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  int argc() const { return static_cast<int>(pointers_.size()); }
  const char* const* argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<const char*> pointers_;
};

// Opens the named file as std::fopen does, with the same mode ("rb", "wb");
// the name is an argument from CommandLine (on Windows UTF-8, opened by its
// wide name). Returns nullptr when the file cannot be opened.
std::FILE* open_file(const char* path, const char* mode);

// Opens the named file to be written in place, as open_file(path, "wb")
// does. A regular file loses its set-user-ID and set-group-ID bits, as it
// does on Linux when anyone but root writes it: its new content is not what
// they were given for.
std::FILE* open_in_place(const char* path);

// Asks the system to back the whole huge pages inside [begin, begin + bytes)
// with huge pages; a hint only, ignored where the system has none.
void advise_huge_pages(void* begin, std::size_t bytes);

// True when both names exist and name one file (links followed), so that
// writing the one would change the other.
bool same_file(const char* a, const char* b);

// How new content reaches a file named for writing.
struct WriteTarget {
  // True: the content goes into a temporary file beside `file`, which then
  // takes the place of `file`. False: the named file is written in place (a
  // device, a pipe, a file with more than one name, a file or folder that is
  // append-only or immutable, a mount point, a symbolic link that leads to no
  // file yet, anything that cannot be opened for writing).
  bool replace = false;
  // The file that is replaced: the name itself, or where its symbolic links
  // lead.
  std::string file;
};
WriteTarget write_target(const char* path);

// Creates the file that is to replace target.file, under a name no other
// file has, in its folder, and opens it for writing bytes. It carries what
// the old file has (owner, group, permission bits without the set-user-ID,
// set-group-ID and sticky bits, ACLs, extended attributes and the file flags
// its owner may set), or, when there is no old file, exactly what a new file
// of that folder gets. Until
// replace_file() or remove_temporary() takes it, a signal that ends the
// program removes it first. Sets temp_path to its name; nullptr when no such
// file can be made. Then no_room tells why: true when the file system had no
// room for it (no space, no inode, a quota), and the write has failed, with
// the old file as it was; false when the old file is to be written in place.
std::FILE* create_replacement(const WriteTarget& target, std::string& temp_path, bool& no_room);

// Writes out what the file holds to the storage device; false on an error.
bool sync_file(std::FILE* file);

enum class Replaced {
  kDone,     // `from` now has the name `to`
  kRefused,  // the system does not let `to` be replaced so: write it in place
  kFailed,   // any other error; `to` is as it was
};
// Puts the file `from` in the place of the name `to`, replacing the file of
// that name in one step.
Replaced replace_file(const std::string& from, const std::string& to);

// Removes a file made by create_replacement(), if it can.
void remove_temporary(const std::string& path);

// A thread of the program's own, on a stack of the size it asks for (more in
// a build with a sanitizer, whose frames are larger). The stack is mapped for
// the thread and unmapped when it is joined, so none of it stays.
class Thread {
 public:
  Thread() = default;
  ~Thread() { join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts run(arg) on the thread; false when it cannot be started.
  bool start(void (*run)(void*), void* arg, std::size_t stack_bytes);
  // Waits until the thread has ended; nothing when it was never started.
  void join();

 private:
  void* handle_ = nullptr;  // the system's thread, while it may run
  void* stack_ = nullptr;
  std::size_t stack_bytes_ = 0;
};

// From now on every thread takes its memory from one heap, and every block
// of 128 KiB or more is mapped on its own: the address space the program
// takes then follows from what it asks for, not from which threads asked or
// what was freed before.
void steady_heap();

// Gives the memory the program has freed back to the system where the C
// library keeps some for later (the top of its heap).
void release_free_memory();

// The number of CPUs this process may run on (its affinity mask, so taskset
// limits it); at least 1.
int usable_cpus();

// The most address space the process may take, in bytes: its soft limit on
// POSIX systems (RLIMIT_AS: `ulimit -v`, `prlimit --as`); the largest
// std::size_t where there is none (Windows and WebAssembly have no such
// limit).
std::size_t address_space_limit();

}  // namespace racetrack::platform

#endif  // RACETRACK_BASE_PLATFORM_H_
