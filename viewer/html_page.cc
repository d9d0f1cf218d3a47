#include "viewer/html_page.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "viewer/page_module.h"
#include "viewer/page_steps.h"
#include "viewer/svg_picture.h"

namespace racetrack {

namespace {

Acceleration nth_acceleration(int i) { return Acceleration{acceleration_ax(i), acceleration_ay(i)}; }

void append_int(std::string& out, long long n) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, end);
}

void append_colour(std::string& out, std::uint32_t rgb) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '#';
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xf];
}

// Up to two decimals, without trailing zeros.
void append_number(std::string& out, double d) {
  // snprintf, as the picture's numbers (see svg_picture.cc).
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", d);
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) {
    out += '0';
    return;
  }
  char* last = buffer + n;
  while (last > buffer && last[-1] == '0') --last;
  if (last > buffer && last[-1] == '.') --last;
  out.append(buffer, last);
}

// Text for HTML content or an attribute value.
void append_escaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// A JSON string that may stand inside a script element: "<" is escaped, so
// no "</script>" can end the element early.
void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&' || u >= 0x7f) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Every line feed of a template becomes CR LF.
void append_lines(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

// The route file line of a step, as the route writer writes it: ax, then the
// negated ay, since the file's second axis points up.
std::string route_line(const Acceleration& a) {
  std::string line;
  append_int(line, a.ax);
  line += ", ";
  append_int(line, -a.ay);
  return line;
}

void append_base64(std::string& out, const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < size; i += 3) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < size) n |= std::uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < size) n |= bytes[i + 2];
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < size ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < size ? kDigits[n & 63] : '=';
    // Lines of 76 characters.
    if (i % 57 == 54 && i + 3 < size) out += "\r\n";
  }
}

// The data the page's script shows: the layout of the grid, the verdict, the
// nine route file lines, the map's size and start cell and the route's length.
std::string route_data(const TrackMap& map, const Route& route, const PictureLayout& layout,
                       std::string_view verdict) {
  std::string out = "{\"cell\":";
  append_int(out, layout.cell);
  out += ",\"left\":";
  append_int(out, layout.left);
  out += ",\"top\":";
  append_int(out, layout.top);
  out += ",\"verdict\":";
  append_json_string(out, verdict);
  out += ",\"lines\":[";
  for (int i = 0; i < 9; ++i) {
    if (i != 0) out += ',';
    append_json_string(out, route_line(nth_acceleration(i)));
  }
  out += "],\"columns\":";
  append_int(out, map.width);
  out += ",\"rows\":";
  append_int(out, map.height);
  out += ",\"start\":[";
  append_int(out, map.start_x);
  out += ',';
  append_int(out, map.start_y);
  out += "],\"steps\":";
  append_int(out, static_cast<long long>(route.size()));
  out += '}';
  return out;
}

// The map's rows of cells, CR LF between them, as the page's module reads them.
std::string map_rows(const TrackMap& map) {
  std::string out;
  out.reserve(static_cast<std::size_t>(map.height) * (map.width + 2));
  for (int y = 0; y < map.height; ++y) {
    if (y != 0) out += "\r\n";
    for (int x = 0; x < map.width; ++x) out += map.cell(x, y);
  }
  return out;
}

// The route, two steps a character (see page_steps.h), in lines of
// kStepCharsPerLine characters with CR LF between them.
std::string route_steps(const Route& route) {
  std::string out;
  std::size_t chars = (route.size() + 1) / 2;
  out.reserve(chars + chars / kStepCharsPerLine * 2);
  std::size_t written = 0;
  for (auto step = route.begin(); step != route.end();) {
    int first = acceleration_index(step->ax, step->ay);
    ++step;
    int second = 0;
    if (step != route.end()) {
      second = acceleration_index(step->ax, step->ay);
      ++step;
    }
    if (written != 0 && written % kStepCharsPerLine == 0) out += "\r\n";
    out += kStepPairChars[first * 9 + second];
    ++written;
  }
  return out;
}

// The style sheet: the page's own marks over the picture, and the picture's
// route and crash marks faint, so that the part driven so far stands out.
// The bars above the picture have whole-pixel heights, so the picture lies
// on the pixel grid as it does on its own.
std::string style_sheet(const PictureLayout& layout) {
  double cell = layout.cell;
  std::string css =
      "body{margin:12px;font:15px sans-serif;color:#202020;background:#ffffff}\r\n"
      "#controls{display:flex;align-items:center;gap:8px;height:32px;margin-bottom:6px}\r\n"
      "#controls button{font:inherit;min-width:3em;touch-action:manipulation}\r\n"
      "#slider{flex:1;min-width:0;max-width:640px}\r\n"
      "#panel{display:flex;flex-wrap:wrap;gap:4px 20px;line-height:20px;min-height:20px;"
      "margin-bottom:8px}\r\n"
      "#panel [hidden]{display:none}\r\n"
      // Shades of next cells off the map may reach up here: the bars cover them.
      "#controls,#panel{position:relative;z-index:1;background:#ffffff}\r\n"
      "#board{position:relative;display:inline-block;touch-action:manipulation}\r\n"
      "#board>svg{display:block}\r\n"
      "#picture{will-change:transform}\r\n"
      "#overlay{position:absolute;left:0;top:0;overflow:visible;pointer-events:none}\r\n";
  css += "#picture [stroke=\"";
  append_colour(css, kRouteColour);
  css += "\"],#picture [fill=\"";
  append_colour(css, kRouteColour);
  css += "\"],#picture [stroke=\"";
  append_colour(css, kCrashColour);
  css += "\"]{opacity:.25}\r\n#crash-text{font-weight:bold;color:";
  append_colour(css, kCrashColour);
  css += "}\r\n#next-cells rect{fill-opacity:";
  append_number(css, kNextShadeOpacity);
  css += "}\r\n.f{fill:";
  append_colour(css, kNextFreeColour);
  css += "}\r\n.g{fill:";
  append_colour(css, kNextGoalColour);
  css += "}\r\n.c{fill:";
  append_colour(css, kNextCrashColour);
  css += "}\r\n#coast{fill:none;stroke:";
  append_colour(css, kTextColour);
  css += ";stroke-width:";
  append_number(css, std::max(1.0, 0.08 * cell));
  css += ";stroke-dasharray:";
  append_number(css, std::max(2.0, 0.12 * cell));
  css += "}\r\n#driven,#crashes{fill:none;stroke-width:";
  append_number(css, std::max(1.0, 0.12 * cell));
  css += ";stroke-linejoin:round;stroke-linecap:round}\r\n#driven{stroke:";
  append_colour(css, kRouteColour);
  css += "}\r\n#crashes{stroke:";
  append_colour(css, kCrashColour);
  css += "}\r\n#car{fill:";
  append_colour(css, kCarColour);
  css += ";stroke:#ffffff;stroke-width:";
  append_number(css, std::max(1.0, 0.06 * cell));
  css += "}\r\n";
  return css;
}

// Reads a rectangle written as <rect x="X" y="Y" width="W" height="H"/> with
// integer values at text[at], and moves at past it.
bool read_rect(std::string_view text, std::size_t& at, int (&values)[4]) {
  static constexpr std::string_view kParts[] = {"<rect x=\"", "\" y=\"", "\" width=\"",
                                                "\" height=\""};
  std::size_t i = at;
  for (int k = 0; k < 4; ++k) {
    if (text.substr(i, kParts[k].size()) != kParts[k]) return false;
    i += kParts[k].size();
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), values[k]);
    if (ec != std::errc()) return false;
    i = static_cast<std::size_t>(end - text.data());
  }
  if (text.substr(i, 5) != "\"/>\r\n") return false;
  at = i + 5;
  return true;
}

// The cells of the picture are groups of one rectangle per run of cells of a
// kind. Each group whose members are all such rectangles becomes one path of
// the same rectangles: the same pixels, but one element instead of thousands,
// which a browser parses and paints many times faster.
std::string merge_cell_rects(const std::string& svg) {
  std::string out;
  out.reserve(svg.size());
  static constexpr std::string_view kGroup = "<g fill=\"";
  std::size_t done = 0;
  for (std::size_t at = svg.find(kGroup); at != std::string::npos; at = svg.find(kGroup, at + 1)) {
    std::size_t head_end = svg.find(">\r\n", at);
    if (head_end == std::string::npos) break;
    std::string_view head(svg.data() + at, head_end - at);  // <g fill="#rrggbb"
    if (head.size() != kGroup.size() + 8) continue;
    std::size_t i = head_end + 3;
    std::string d;
    int v[4];
    while (read_rect(svg, i, v)) {
      d += 'M';
      append_int(d, v[0]);
      d += ' ';
      append_int(d, v[1]);
      d += 'h';
      append_int(d, v[2]);
      d += 'v';
      append_int(d, v[3]);
      d += 'h';
      append_int(d, -v[2]);
      d += 'z';
    }
    if (svg.compare(i, 6, "</g>\r\n") != 0) continue;
    out.append(svg, done, at - done);
    if (!d.empty()) {
      out += "<path fill=\"";
      out.append(head.substr(kGroup.size()));
      out += " d=\"";
      out += d;
      out += "\"/>\r\n";
    }
    done = i + 6;
    at = i;
  }
  out.append(svg, done, std::string::npos);
  return out;
}

// The picture inline: without its XML declaration and namespace, which HTML
// does not need, with the id the style sheet refers to, and with its cells
// merged into one path for each kind.
std::string inline_picture(std::string svg) {
  svg = merge_cell_rects(svg);
  if (svg.rfind("<?xml", 0) == 0) {
    std::size_t end = svg.find('\n');
    svg.erase(0, end == std::string::npos ? svg.size() : end + 1);
  }
  static constexpr std::string_view kNamespace = " xmlns=\"http://www.w3.org/2000/svg\"";
  std::size_t at = svg.find(kNamespace);
  if (at != std::string::npos) svg.erase(at, kNamespace.size());
  at = svg.find("<svg ");
  if (at != std::string::npos) svg.insert(at + 5, "id=\"picture\" ");
  return svg;
}

// The page's marks, in a second picture of the same size laid over the first.
std::string overlay(const PictureLayout& layout) {
  std::string out = "<svg id=\"overlay\" width=\"";
  append_int(out, layout.width);
  out += "\" height=\"";
  append_int(out, layout.height);
  out += "\" viewBox=\"0 0 ";
  append_int(out, layout.width);
  out += ' ';
  append_int(out, layout.height);
  out += "\">\r\n<g id=\"next-cells\">";
  for (int i = 0; i < 9; ++i) {
    out += "<rect width=\"";
    append_int(out, layout.cell);
    out += "\" height=\"";
    append_int(out, layout.cell);
    out += "\"/>";
  }
  double inset = std::max(1.0, 0.12 * layout.cell);
  out += "</g>\r\n<rect id=\"coast\" width=\"";
  append_number(out, layout.cell - 2 * inset);
  out += "\" height=\"";
  append_number(out, layout.cell - 2 * inset);
  out += "\"/>\r\n<path id=\"driven\"/>\r\n<path id=\"crashes\"/>\r\n<circle id=\"car\" r=\"";
  append_number(out, 0.25 * layout.cell);
  out += "\"/>\r\n</svg>\r\n";
  return out;
}

// The page's scripts, as the build embeds them: the ones it shares with the
// game page (web/js/), and its own main, page_main.js.
struct Script {
  const unsigned char* bytes;
  const std::size_t& size;
};
const Script kScripts[] = {{kBytesScript, kBytesScript_size},
                           {kStepperScript, kStepperScript_size},
                           {kAddressScript, kAddressScript_size},
                           {kPageMainScript, kPageMainScript_size}};

}  // namespace

bool is_page_name(std::string_view path) {
  static constexpr std::string_view kSuffix = ".html";
  if (path.size() < kSuffix.size()) return false;
  std::string_view tail = path.substr(path.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSuffix[i]) return false;
  }
  return true;
}

std::string html_page(const TrackMap& map, const Route& route, std::string_view title,
                      std::string_view verdict) {
  PictureLayout layout = picture_layout(map, title);
  std::string page;
  append_lines(page,
               "<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  append_escaped(page, title);
  append_lines(page, "</title>\n<style>\n");
  page += style_sheet(layout);
  append_lines(page,
               "</style>\n</head>\n<body>\n<div id=\"controls\">\n"
               "<button id=\"prev\" type=\"button\" title=\"predchozi krok\">&lt;</button>\n"
               "<button id=\"play\" type=\"button\">prehrat</button>\n"
               "<button id=\"next\" type=\"button\" title=\"dalsi krok\">&gt;</button>\n"
               "<input id=\"slider\" type=\"range\" min=\"0\" step=\"1\" value=\"0\" max=\"");
  append_int(page, static_cast<long long>(route.size()));
  append_lines(page,
               "\" aria-label=\"krok\">\n</div>\n<div id=\"panel\">\n"
               "<div id=\"step-text\"></div>\n<div id=\"line-text\"></div>\n"
               "<div id=\"cell-text\"></div>\n<div id=\"speed-text\"></div>\n"
               "<div id=\"crash-text\" hidden>naraz</div>\n<div id=\"verdict-text\" hidden></div>\n"
               "</div>\n<div id=\"board\">\n");
  page += inline_picture(svg_picture(map, route, title));
  page += overlay(layout);
  append_lines(page, "</div>\n<script id=\"map-cells\" type=\"text/plain\">");
  page += map_rows(map);
  append_lines(page, "</script>\n<script id=\"route-steps\" type=\"text/plain\">");
  page += route_steps(route);
  append_lines(page, "</script>\n<script id=\"drive-module\" type=\"text/plain\">");
  append_base64(page, kPageModule, kPageModule_size);
  append_lines(page, "</script>\n<script id=\"route-data\" type=\"application/json\">");
  page += route_data(map, route, layout, verdict);
  append_lines(page, "</script>\n");
  for (const Script& script : kScripts) {
    append_lines(page, "<script>\n");
    append_lines(page, std::string_view(reinterpret_cast<const char*>(script.bytes), script.size));
    append_lines(page, "</script>\n");
  }
  append_lines(page, "</body>\n</html>\n");
  return page;
}

}  // namespace racetrack
