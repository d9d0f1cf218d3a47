#ifndef RACETRACK_BASE_PLATFORM_H_
#define RACETRACK_BASE_PLATFORM_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Everything the programs ask of the operating system beyond the standard
// library, but for replacing a file (base/replace_file.h). One source file
// per system implements it (platform_linux.cc, platform_windows.cc,
// platform_wasm.cc); CMake picks one, and no other file holds an #ifdef for
// the system.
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

// Asks the system to back the whole huge pages inside [begin, begin + bytes)
// with huge pages; a hint only, ignored where the system has none.
void advise_huge_pages(void* begin, std::size_t bytes);

// True when both names exist and name one file (links followed), so that
// writing the one would change the other.
bool same_file(const char* a, const char* b);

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
  // Takes the address space that a thread with this stack takes, without
  // starting one, until start() or join(): so that what a process may still
  // have under an address-space limit does not depend on how many threads it
  // started. False when it cannot be had; nothing where the system sets no
  // such limit.
  bool hold(std::size_t stack_bytes);
  // Whether hold() took the address space and no thread runs.
  bool held() const { return stack_ != nullptr && handle_ == nullptr; }
  // Waits until the thread has ended, and gives back what hold() took;
  // nothing when neither was done.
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
