#ifndef RACETRACK_VIEWER_PAGE_MODULE_H_
#define RACETRACK_VIEWER_PAGE_MODULE_H_

#include <cstddef>

namespace racetrack {

// The WebAssembly module of page_module.cc, as the build made it: the bytes
// that draw's page inlines.
extern const unsigned char kPageModule[];
extern const std::size_t kPageModule_size;

}  // namespace racetrack

#endif  // RACETRACK_VIEWER_PAGE_MODULE_H_
