// Loaded into a program under test with LD_PRELOAD, it makes the system's
// fsync and rename misbehave as the environment asks, so that tests can show
// what the programs do when the disk or the file system does so:
//   RACETRACK_FSYNC=fail     fsync fails with EIO
//   RACETRACK_FSYNC=wait:N   fsync waits N seconds first (a signal that has a
//                            handler cuts the wait short)
//   RACETRACK_RENAME=EBUSY   rename fails with EBUSY (a mount point)
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  const char* how = std::getenv("RACETRACK_FSYNC");
  if (how != nullptr && std::strcmp(how, "fail") == 0) {
    errno = EIO;
    return -1;
  }
  if (how != nullptr && std::strncmp(how, "wait:", 5) == 0) sleep(std::atoi(how + 5));
  return next<int (*)(int)>("fsync")(fd);
}

extern "C" int rename(const char* from, const char* to) {
  const char* how = std::getenv("RACETRACK_RENAME");
  if (how != nullptr && std::strcmp(how, "EBUSY") == 0) {
    errno = EBUSY;
    return -1;
  }
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}
