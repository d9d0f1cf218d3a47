/*
 * Turns route steps into text through one shared line formatter, gathered whole in a string or
 * sent to a SafeFile in chunks of about 64 KiB.
 */
#include "solver/route_writer.h"

#include <charconv>
#include <string>

#include "base/safe_file.h"

namespace racetrack {

namespace {

// Appends the line of one step: ax, then the negated ay, since the file's
// second axis points up.
void append_line(std::string& text, const Acceleration& a) {
  // An int takes at most 11 characters, so two of them and the four separators fill at most 26
  // bytes.
  char line[32];
  char* end = std::to_chars(line, line + 12, a.ax).ptr;
  *end++ = ',';
  *end++ = ' ';
  end = std::to_chars(end, end + 12, -a.ay).ptr;
  *end++ = '\r';
  *end++ = '\n';
  text.append(line, end);
}

}  // namespace

Failure write_route(const Route& route, const char* path) {
  SafeFile file;
  if (!file.open(path)) return msg::kRouteCreate;
  constexpr std::size_t kChunk = 1 << 16;
  std::string text;
  // The text is shorter than kChunk before each append, so the spare 32 bytes hold the line that
  // crosses it without reallocating.
  text.reserve(kChunk + 32);
  bool ok = true;
  for (const Acceleration& a : route) {
    append_line(text, a);
    if (text.size() >= kChunk) {
      ok = file.write(text);
      if (!ok) break;
      text.clear();
    }
  }
  if (ok) ok = file.write(text);
  // Reached after a failed write too; a failure reported here decides the message before ok is
  // looked at.
  switch (file.commit()) {
    case SafeFile::Result::kWritten:
      break;
    case SafeFile::Result::kCannotOpen:
      return msg::kRouteCreate;
    case SafeFile::Result::kCannotWrite:
      return msg::kRouteWrite;
  }
  if (!ok) return msg::kRouteWrite;
  return std::nullopt;
}

std::string route_text(const Route& route) {
  std::string text;
  for (const Acceleration& a : route) append_line(text, a);
  return text;
}

}  // namespace racetrack
