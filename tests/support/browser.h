#ifndef RACETRACK_TESTS_SUPPORT_BROWSER_H_
#define RACETRACK_TESTS_SUPPORT_BROWSER_H_

#include <string>
#include <vector>

#include "tests/support/json.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {

// A headless Debian chromium driven over the DevTools protocol on a pipe, with
// one page. It records every console message, uncaught exception and log entry
// of the page, and every address the page requests. Throws std::runtime_error
// when chromium is missing (naming the package), fails to start, answers a
// command with an error, or stays silent for a minute.
class Browser {
 public:
  // A page of width x height CSS pixels, one device pixel each.
  explicit Browser(int width = 1000, int height = 600);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Sends a command to the page and returns its result.
  Json call(const std::string& method, const Json& params = Json::object());

  // Loads the address afresh (also when only its fragment differs from the
  // page shown) and waits for its load event.
  void open(const std::string& url);

  // The value of a JavaScript expression evaluated in the page; a promise is
  // awaited.
  Json evaluate(const std::string& expression);

  // Presses and releases a key, by its DOM key name ("ArrowRight", " ", "+").
  void press(const std::string& key);

  // Clicks with the left button at the centre of the element of this id,
  // scrolled into view first as a user would.
  void click(const std::string& id);
  // Clicks at a point of the page, in CSS pixels.
  void click_at(double x, double y);
  // Taps at a point of the page with one finger, in CSS pixels (with touch
  // emulated: Emulation.setTouchEmulationEnabled).
  void tap_at(double x, double y);
  // From now on the page is shown as on a phone of this size: a mobile
  // viewport at three device pixels a CSS pixel, and one finger's touch.
  void emulate_phone(int width, int height);

  // Stops the page's clock: timers fire only when advance() lets the clock on.
  void pause_time();
  // Lets the page's clock run on by this many milliseconds and waits for it.
  void advance_time(int milliseconds);

  // The page as shown, one pixel per CSS pixel.
  PngImage screenshot();

  // What the page wrote to its console, threw or logged, one line each.
  const std::vector<std::string>& console() const { return console_; }
  // Every address the page requested, in order.
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  Json send(const std::string& method, const Json& params, bool to_page);
  Json read_message();
  void record_event(const Json& message);
  void wait_for_event(const std::string& method);

  TempDir profile_;
  int pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  std::string pending_;  // bytes read but not yet split into messages
  int next_id_ = 1;
  std::string session_;
  std::vector<std::string> events_;  // methods of events not yet waited for
  std::vector<std::string> console_;
  std::vector<std::string> requests_;
};

// file:// address of a local file.
std::string file_url(const std::string& path);

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_BROWSER_H_
