/*
 * Drives a headless Chromium over two pipes with JSON messages that each end in a zero byte. The
 * constructor forks the browser, opens a page and attaches to it; after that the page commands go
 * through call and send, which writes one message and reads until the reply with its id comes.
 * Events that arrive in between go to record_event, which files console lines and requested URLs
 * and queues the event's name. wait_for_event consumes that queue, so a caller empties it before
 * the command whose event it awaits. Failures of the pipe, the protocol or the page's script
 * surface as std::runtime_error.
 */
#include "tests/support/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace racetrack::testing {

namespace {

// The limit holds for one wait for bytes, not for a whole command: each arriving chunk or event
// starts it anew.
constexpr int kReplyTimeoutMs = 60'000;

// Collects six bits per character and emits a byte whenever eight are there. For "TW", T is 19 and
// W is 22, so value is 19 * 64 + 22 = 1238 with 12 bits; 1238 >> 4 gives 77, 'M', and 4 bits stay
// for the next character. Bits left at the end are dropped.
std::string decode_base64(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int digit;
    if (c >= 'A' && c <= 'Z') digit = c - 'A';
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
    else if (c >= '0' && c <= '9') digit = c - '0' + 52;
    else if (c == '+') digit = 62;
    else if (c == '/') digit = 63;
    else continue;  // padding
    // Bits already emitted are not masked off: they move up and out of the unsigned value, and the
    // 0xff below hides those still in it.
    value = (value << 6) | digit;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

// The text of one argument of a console call.
std::string console_argument(const Json& arg) {
  // Strings are taken without JSON quotes, other plain values as JSON text. An argument without a
  // value falls back to its description, then to its type.
  if (arg.contains("value")) {
    return arg["value"].is_string() ? arg["value"].as_string() : arg["value"].dump();
  }
  return arg.value("description", arg.value("type", std::string("?")));
}

// Key codes of the keys the tests press.
int key_code(const std::string& key) {
  if (key == "ArrowLeft") return 37;
  if (key == "ArrowRight") return 39;
  if (key == "ArrowUp") return 38;
  if (key == "ArrowDown") return 40;
  if (key == "Home") return 36;
  if (key == "End") return 35;
  if (key == " ") return 32;
  // The code of a digit is its character code, so "7" gives 55.
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return key[0];
  if (key == "Backspace") return 8;
  if (key == "+") return 107;
  if (key == "-") return 109;
  throw std::runtime_error("no key code for " + key);
}

// Must agree with key_code: "+" and "-" are the numeric pad's keys in both. Named keys such as
// "ArrowLeft" have the same text as key and as code, so they pass unchanged.
std::string key_dom_code(const std::string& key) {
  if (key == " ") return "Space";
  if (key == "+") return "NumpadAdd";
  if (key == "-") return "NumpadSubtract";
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return std::string("Digit") + key;
  return key;
}

}  // namespace

std::string file_url(const std::string& path) { return "file://" + path; }

Browser::Browser(int width, int height) {
  std::string chromium = find_program("chromium");
  if (chromium.empty()) {
    throw std::runtime_error(
        "chromium not found: install the Debian package chromium (tools/install-deps test)");
  }
  int commands[2], replies[2];
  if (pipe(commands) != 0 || pipe(replies) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {chromium,
                                    "--headless",
                                    "--no-sandbox",
                                    "--disable-gpu",
                                    "--remote-debugging-pipe",
                                    "--user-data-dir=" + profile_.path(),
                                    "--no-first-run",
                                    "--no-default-browser-check",
                                    "--disable-extensions",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--hide-scrollbars",
                                    "--mute-audio",
                                    "about:blank"};
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The browser and its helpers form a group of their own, ended together.
    setpgid(0, 0);
    // The protocol runs on descriptors 3 (commands in) and 4 (replies out).
    int in = fcntl(commands[0], F_DUPFD, 10);
    // Both ends are first copied to 10 or above, because the pipes may themselves occupy 3 or 4
    // and the first dup2 would then close an end still needed.
    int out = fcntl(replies[1], F_DUPFD, 10);
    dup2(in, 3);
    dup2(out, 4);
    int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Also drops the inherited pipe ends and the copies made above. If the browser kept the write
    // end of its own command pipe, it would never see that pipe close.
    for (int fd = 5; fd < 1024; ++fd) close(fd);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(chromium.c_str(), argv.data());
    // Reached only if execv fails. The parent notices through the closed pipes.
    _exit(127);
  }
  // With the child's ends closed here, a browser that exits shows up as end of file in
  // read_message.
  close(commands[0]);
  close(replies[1]);
  to_browser_ = commands[1];
  from_browser_ = replies[0];
  // Writing to a browser that is gone then makes write fail, which send reports, instead of
  // killing the test process. The setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);

  // These two go to the browser itself, since session_ is not known until the attach has answered.
  Json target = send("Target.createTarget", {{"url", "about:blank"}}, false);
  Json attached = send(
      "Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
  session_ = attached["sessionId"].as_string();
  // The page reports events only for enabled domains; the waits in open and the console and
  // request records depend on these.
  for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable", "Network.enable"}) {
    call(domain);
  }
  call("Emulation.setDeviceMetricsOverride",
       {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

Browser::~Browser() {
  if (pid_ > 0) {
    try {
      // A browser that has already died makes this throw, which must not leave the destructor.
      send("Browser.close", Json::object(), false);
    } catch (const std::exception&) {
    }
    close(to_browser_);
    close(from_browser_);
    int status = 0;
    // Gives the browser up to 100 * 50 ms, about five seconds, to end by itself.
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The negative id addresses the whole group set up by setpgid, so helpers that outlive the
    // main process end too.
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, WNOHANG);
  }
}

Json Browser::call(const std::string& method, const Json& params) {
  return send(method, params, true);
}

Json Browser::send(const std::string& method, const Json& params,
                             bool to_page) {
  int id = next_id_++;
  Json message = {{"id", id}, {"method", method}, {"params", params}};
  if (to_page) message.set("sessionId", session_);
  std::string bytes = message.dump();
  bytes += '\0';
  // A pipe may take only part of a long message, so writing goes on from the bytes already done.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = write(to_browser_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("chromium stopped reading " + method);
    done += static_cast<std::size_t>(n);
  }
  // Events read while waiting are recorded, not lost, so an event that comes before the reply is
  // still found by a later wait_for_event.
  for (;;) {
    Json reply = read_message();
    if (!reply.contains("id")) {
      record_event(reply);
      continue;
    }
    if (reply["id"] != id) continue;
    if (reply.contains("error")) {
      throw std::runtime_error(method + " failed: " + reply["error"].dump());
    }
    return reply.value("result", Json::object());
  }
}

Json Browser::read_message() {
  for (;;) {
    // One read can bring several messages or a piece of one. Whatever follows the zero byte stays
    // in pending_ for the next call.
    std::size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      std::string text = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return Json::parse(text);
    }
    pollfd fd = {from_browser_, POLLIN, 0};
    int ready = poll(&fd, 1, kReplyTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) throw std::runtime_error("chromium gave no answer for a minute");
    char buffer[65536];
    ssize_t n = read(from_browser_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("chromium closed the protocol pipe");
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void Browser::record_event(const Json& message) {
  std::string method = message.value("method", "");
  const Json& params = message.contains("params") ? message["params"] : message;
  if (method == "Runtime.consoleAPICalled") {
    std::string line = "console.";
    line += params.value("type", std::string("?"));
    line += ':';
    for (const Json& arg : params["args"].as_array()) {
      line += ' ';
      line += console_argument(arg);
    }
    console_.push_back(line);
  } else if (method == "Runtime.exceptionThrown") {
    const Json& details = params["exceptionDetails"];
    std::string line = "exception: ";
    line += details.value("text", std::string());
    if (details.contains("exception")) {
      line += ' ';
      line += details["exception"].value("description", std::string());
    }
    console_.push_back(line);
  } else if (method == "Log.entryAdded") {
    const Json& entry = params["entry"];
    // Verbose entries are the browser's own performance hints, not messages.
    if (entry.value("level", "") != "verbose") {
      std::string line = "log.";
      line += entry.value("level", std::string());
      line += ": ";
      line += entry.value("text", std::string());
      console_.push_back(line);
    }
  } else if (method == "Network.requestWillBeSent") {
    requests_.push_back(params["request"].value("url", std::string()));
  }
  // Every event's name is queued, also of kinds that leave no other record, since wait_for_event
  // looks only here.
  events_.push_back(method);
}

void Browser::wait_for_event(const std::string& method) {
  for (;;) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if (*it == method) {
        // Drops the match and all before it, but keeps later events for the next wait.
        events_.erase(events_.begin(), it + 1);
        return;
      }
    }
    events_.clear();
    record_event(read_message());
  }
}

void Browser::open(const std::string& url) {
  events_.clear();
  // Going through a blank page forces a full load even where the new url differs from the current
  // one only in its fragment, which alone would fire no load event.
  call("Page.navigate", {{"url", "about:blank"}});
  wait_for_event("Page.loadEventFired");
  call("Page.navigate", {{"url", url}});
  wait_for_event("Page.loadEventFired");
}

Json Browser::evaluate(const std::string& expression) {
  // A promise is awaited and its result returned as JSON, so expressions may be asynchronous. A
  // result without a value, such as undefined, gives a default Json.
  Json result = call("Runtime.evaluate", {{"expression", expression},
                                                    {"returnByValue", true},
                                                    {"awaitPromise", true}});
  if (result.contains("exceptionDetails")) {
    throw std::runtime_error("evaluating " + expression + ": " + result["exceptionDetails"].dump());
  }
  return result["result"].value("value", Json());
}

void Browser::press(const std::string& key) {
  Json down = {{"type", "keyDown"},
                         {"key", key},
                         {"code", key_dom_code(key)},
                         {"windowsVirtualKeyCode", key_code(key)}};
  // Only one-character keys carry text, which is what makes the press type something; the release
  // must not carry it.
  if (key.size() == 1) down.set("text", key);
  call("Input.dispatchKeyEvent", down);
  Json up = down;
  up.set("type", "keyUp");
  up.erase("text");
  call("Input.dispatchKeyEvent", up);
}

void Browser::click(const std::string& id) {
  // Scrolls first because mouse events take viewport coordinates, then clicks the middle: left 100
  // and width 40 give x 120. The id stands between single quotes in the script, so it must hold
  // none. An unknown id makes evaluate throw.
  Json box = evaluate("(function () { var e = document.getElementById('" + id + "');"
                      " e.scrollIntoView({block: 'nearest', inline: 'nearest'});"
                      " var r = e.getBoundingClientRect();"
                      " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  click_at(box[0].as_double(), box[1].as_double());
}

void Browser::click_at(double x, double y) {
  for (const char* type : {"mousePressed", "mouseReleased"}) {
    call("Input.dispatchMouseEvent",
         {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}});
  }
}

void Browser::emulate_phone(int width, int height) {
  // With a scale of 3, a width of 390 is 1170 device pixels.
  call("Emulation.setDeviceMetricsOverride",
       Json::object(
           {{"width", width}, {"height", height}, {"deviceScaleFactor", 3}, {"mobile", true}}));
  call("Emulation.setTouchEmulationEnabled",
       Json::object({{"enabled", true}, {"maxTouchPoints", 1}}));
}

void Browser::tap_at(double x, double y) {
  const Json finger = Json::object({{"x", x}, {"y", y}});
  call("Input.dispatchTouchEvent",
       {{"type", "touchStart"}, {"touchPoints", Json::array({finger})}});
  // The list is empty because it names the fingers still down.
  call("Input.dispatchTouchEvent", {{"type", "touchEnd"}, {"touchPoints", Json::array()}});
}

void Browser::pause_time() { call("Emulation.setVirtualTimePolicy", {{"policy", "pause"}}); }

void Browser::advance_time(int milliseconds) {
  // Cleared before the command, so that an earlier expiry cannot end this wait at once.
  events_.clear();
  call("Emulation.setVirtualTimePolicy", {{"policy", "advance"}, {"budget", milliseconds}});
  wait_for_event("Emulation.virtualTimeBudgetExpired");
}

PngImage Browser::screenshot() {
  Json shot = call("Page.captureScreenshot", {{"format", "png"}});
  return decode_png(decode_base64(shot["data"].as_string()));
}

}  // namespace racetrack::testing
