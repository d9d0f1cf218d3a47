#include "base/program_main.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "base/messages.h"
#include "base/platform.h"
#include "base/text_file.h"

namespace racetrack {

namespace {

std::terminate_handler g_default_terminate = nullptr;

// std::terminate with no exception on its way: in these programs, which
// start no std::thread, that is the runtime finding no memory for an
// exception it was to throw. Anything else ends as it would have.
[[noreturn]] void end_on_terminate() {
  if (std::current_exception() == nullptr) {
    print_line(msg::kOutOfMemory);
    std::_Exit(0);
  }
  if (g_default_terminate != nullptr) g_default_terminate();
  std::abort();
}

}  // namespace

int program_main(int argc, char** argv, void (*command)(int argc, const char* const* argv)) {
  platform::prepare_process();
  g_default_terminate = std::set_terminate(end_on_terminate);
  try {
    const platform::CommandLine command_line(argc, argv);
    command(command_line.argc(), command_line.argv());
  } catch (const std::bad_alloc&) {
    print_line(msg::kOutOfMemory);
  }
  return 0;
}

}  // namespace racetrack
