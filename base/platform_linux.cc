// The platform seam on Linux.
#include <limits.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "base/platform.h"

namespace racetrack::platform {

void prepare_process() {
  signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
  signal(SIGXFSZ, SIG_IGN);
#endif
}

CommandLine::CommandLine(int argc, char** argv) : pointers_(argv, argv + argc) {}

std::FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

void advise_huge_pages(void* begin, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHuge - 1) & ~(kHuge - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kSanitizerStack = std::size_t{1} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr std::size_t kSanitizerStack = std::size_t{1} << 20;
#else
constexpr std::size_t kSanitizerStack = 0;
#endif
#else
constexpr std::size_t kSanitizerStack = 0;
#endif

struct ThreadStart {
  void (*run)(void*);
  void* arg;
};

void* thread_main(void* start) {
  const ThreadStart s = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  s.run(s.arg);
  return nullptr;
}

// The bytes mapped for a thread's stack: its pages and one guard page below
// them.
std::size_t mapped_stack_bytes(std::size_t stack_bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  stack_bytes =
      std::max({stack_bytes, kSanitizerStack, static_cast<std::size_t>(PTHREAD_STACK_MIN)});
  return (stack_bytes + page - 1) / page * page + page;
}

}  // namespace

bool Thread::hold(std::size_t stack_bytes) {
  join();
  const std::size_t bytes = mapped_stack_bytes(stack_bytes);
  void* held = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (held == MAP_FAILED) return false;
  stack_ = held;
  stack_bytes_ = bytes;
  return true;
}

bool Thread::start(void (*run)(void*), void* arg, std::size_t stack_bytes) {
  join();
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = mapped_stack_bytes(stack_bytes);
  void* stack =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return false;
  auto* start = new (std::nothrow) ThreadStart{run, arg};
  pthread_attr_t attr;
  bool ok =
      start != nullptr && mprotect(stack, page, PROT_NONE) == 0 && pthread_attr_init(&attr) == 0;
  pthread_t thread{};
  if (ok) {
    ok = pthread_attr_setstack(&attr, static_cast<char*>(stack) + page, bytes - page) == 0 &&
         pthread_create(&thread, &attr, thread_main, start) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!ok) {
    delete start;
    munmap(stack, bytes);
    return false;
  }
  static_assert(sizeof(pthread_t) <= sizeof(void*));
  std::memcpy(&handle_, &thread, sizeof thread);
  stack_ = stack;
  stack_bytes_ = bytes;
  return true;
}

void Thread::join() {
  if (stack_ == nullptr) return;
  if (handle_ != nullptr) {
    pthread_t thread;
    std::memcpy(&thread, &handle_, sizeof thread);
    pthread_join(thread, nullptr);
  }
  munmap(stack_, stack_bytes_);
  stack_ = nullptr;
  handle_ = nullptr;
}

void steady_heap() {
#ifdef M_ARENA_MAX
  // Every thread that asked for memory would get a heap of its own, which
  // reserves 64 MiB of address space, so that whether a search fits under a
  // limit on it would depend on which threads happened to allocate. And the
  // C library would raise the size from which blocks are mapped on their own
  // as large blocks are freed, and take later ones from its heap, with room
  // to spare.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
}

void release_free_memory() {
#ifdef M_ARENA_MAX
  malloc_trim(0);
#endif
}

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

std::size_t address_space_limit() {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNone;
  return limit.rlim_cur < kNone ? static_cast<std::size_t>(limit.rlim_cur) : kNone;
}

}  // namespace racetrack::platform
