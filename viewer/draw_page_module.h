#ifndef RACETRACK_VIEWER_DRAW_PAGE_MODULE_H_
#define RACETRACK_VIEWER_DRAW_PAGE_MODULE_H_

#include <cstddef>

namespace racetrack {

// The WebAssembly module of draw_page_module.cc, as the build made it: the bytes
// that draw's page inlines.
extern const unsigned char kPageModule[];
extern const std::size_t kPageModule_size;

// The scripts of draw's page, as the build embedded them: bytes.js,
// stepper.js and address.js of web/js/, shared with the game page, and the
// page's own page_main.js.
extern const unsigned char kBytesScript[];
extern const std::size_t kBytesScript_size;
extern const unsigned char kStepperScript[];
extern const std::size_t kStepperScript_size;
extern const unsigned char kAddressScript[];
extern const std::size_t kAddressScript_size;
extern const unsigned char kPageMainScript[];
extern const std::size_t kPageMainScript_size;

}  // namespace racetrack

#endif  // RACETRACK_VIEWER_DRAW_PAGE_MODULE_H_
