#ifndef RACETRACK_TESTS_SUPPORT_OUTPUT_WRITERS_H_
#define RACETRACK_TESTS_SUPPORT_OUTPUT_WRITERS_H_

// The three ways the programs write an output file, for the tests of output
// files: solve's route file, draw's picture and draw's page, each of the
// crash example.

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "base/messages.h"

namespace racetrack::testing {

struct OutputWriter {
  const char* what;  // "solve", "draw" or "draw, a page"
  std::string program;
  std::vector<std::string> inputs;  // the map and, for draw, the route
  const char* ending;               // of the output's name
  std::string open_line;            // the output cannot be opened for writing
  std::string write_line;           // writing it failed

  RunResult run(const std::string& output, const RunOptions& options = {}) const {
    std::vector<std::string> args = inputs;
    args.push_back(output);
    return run_program(program, args, options);
  }
  // The bytes an unhindered run writes into a regular file.
  std::string expected() const {
    TempDir dir;
    const std::string out = dir.file(std::string("out") + ending);
    expect_silent(run(out));
    return read_file(out);
  }
};

// The three writers with these programs and inputs: by default the programs
// under test and the crash example of examples/.
inline std::vector<OutputWriter> output_writers(const std::string& solve = solve_binary(),
                                                const std::string& draw = draw_binary(),
                                                const std::string& map = crash_map(),
                                                const std::string& route = crash_route()) {
  const std::string route_create(msg::kRouteCreate), route_write(msg::kRouteWrite);
  const std::string picture_write(msg::kPictureWrite);
  return {{"solve", solve, {map}, ".route", route_create, route_write},
          {"draw", draw, {map, route}, ".svg", picture_write, picture_write},
          {"draw, a page", draw, {map, route}, ".html", picture_write, picture_write}};
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_OUTPUT_WRITERS_H_
