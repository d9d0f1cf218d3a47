#include "viewer/draw_page.h"

#include <algorithm>

#include "viewer/draw_page_module.h"
#include "viewer/page_steps.h"
#include "viewer/svg_picture.h"
#include "viewer/text_writer.h"

namespace racetrack {

namespace {

Acceleration nth_acceleration(int i) { return Acceleration{acceleration_ax(i), acceleration_ay(i)}; }

// A JSON string that may stand inside a script element: "<" is escaped, so
// no "</script>" can end the element early.
void json_string(TextWriter& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out << '"';
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&' || u >= 0x7f) {
      out << "\\u00" << kHex[u >> 4] << kHex[u & 0xf];
    } else {
      out << c;
    }
  }
  out << '"';
}

// The route file line of a step, as the route writer writes it: ax, then the
// negated ay, since the file's second axis points up.
std::string route_line(const Acceleration& a) {
  TextWriter line;
  line << a.ax << ", " << -a.ay;
  return line.take();
}

void base64(TextWriter& out, const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < size; i += 3) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < size) n |= std::uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < size) n |= bytes[i + 2];
    out << kDigits[n >> 18] << kDigits[(n >> 12) & 63]
        << (i + 1 < size ? kDigits[(n >> 6) & 63] : '=') << (i + 2 < size ? kDigits[n & 63] : '=');
    // Lines of 76 characters.
    if (i % 57 == 54 && i + 3 < size) out << "\r\n";
  }
}

// The data the page's script shows: the layout of the grid, the verdict, the
// nine route file lines, the map's size and start cell and the route's length.
void route_data(TextWriter& out, const TrackMap& map, const Route& route,
                const PictureLayout& layout, std::string_view verdict) {
  out << "{\"cell\":" << layout.cell << ",\"left\":" << layout.left << ",\"top\":" << layout.top
      << ",\"verdict\":";
  json_string(out, verdict);
  out << ",\"lines\":[";
  for (int i = 0; i < 9; ++i) {
    if (i != 0) out << ',';
    json_string(out, route_line(nth_acceleration(i)));
  }
  out << "],\"columns\":" << map.width << ",\"rows\":" << map.height << ",\"start\":["
      << map.start_x << ',' << map.start_y << "],\"steps\":" << std::uint64_t{route.size()} << '}';
}

// The map's rows of cells, CR LF between them, as the page's module reads them.
void map_rows(TextWriter& out, const TrackMap& map) {
  for (int y = 0; y < map.height; ++y) {
    if (y != 0) out << "\r\n";
    for (int x = 0; x < map.width; ++x) out << map.cell(x, y);
  }
}

// The route, two steps a character (see page_steps.h), in lines of
// kStepCharsPerLine characters with CR LF between them.
void route_steps(TextWriter& out, const Route& route) {
  std::size_t written = 0;
  for (auto step = route.begin(); step != route.end();) {
    int first = acceleration_index(step->ax, step->ay);
    ++step;
    int second = 0;
    if (step != route.end()) {
      second = acceleration_index(step->ax, step->ay);
      ++step;
    }
    if (written != 0 && written % kStepCharsPerLine == 0) out << "\r\n";
    out << kStepPairChars[first * 9 + second];
    ++written;
  }
}

// The style sheet: the page's own marks over the picture, and the picture's
// route and crash marks faint, so that the part driven so far stands out.
// The bars above the picture have whole-pixel heights, so the picture lies
// on the pixel grid as it does on its own.
void style_sheet(TextWriter& out, const PictureLayout& layout) {
  double cell = layout.cell;
  out << "body{margin:12px;font:15px sans-serif;color:#202020;background:#ffffff}\r\n"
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
  out << "#picture [stroke=\"";
  out.colour(kRouteColour) << "\"],#picture [fill=\"";
  out.colour(kRouteColour) << "\"],#picture [stroke=\"";
  out.colour(kCrashColour) << "\"]{opacity:.25}\r\n#crash-text{font-weight:bold;color:";
  out.colour(kCrashColour) << "}\r\n#next-cells rect{fill-opacity:" << kNextShadeOpacity
                           << "}\r\n.f{fill:";
  out.colour(kNextFreeColour) << "}\r\n.g{fill:";
  out.colour(kNextGoalColour) << "}\r\n.c{fill:";
  out.colour(kNextCrashColour) << "}\r\n#coast{fill:none;stroke:";
  out.colour(kTextColour) << ";stroke-width:" << std::max(1.0, 0.08 * cell)
                          << ";stroke-dasharray:" << std::max(2.0, 0.12 * cell)
                          << "}\r\n#driven,#crashes{fill:none;stroke-width:"
                          << std::max(1.0, 0.12 * cell)
                          << ";stroke-linejoin:round;stroke-linecap:round}\r\n#driven{stroke:";
  out.colour(kRouteColour) << "}\r\n#crashes{stroke:";
  out.colour(kCrashColour) << "}\r\n#car{fill:";
  out.colour(kCarColour) << ";stroke:#ffffff;stroke-width:" << std::max(1.0, 0.06 * cell)
                         << "}\r\n";
}

// The page's marks, in a second picture of the same size laid over the first.
void overlay(TextWriter& out, const PictureLayout& layout) {
  out << "<svg id=\"overlay\" width=\"" << layout.width << "\" height=\"" << layout.height
      << "\" viewBox=\"0 0 " << layout.width << ' ' << layout.height
      << "\">\r\n<g id=\"next-cells\">";
  for (int i = 0; i < 9; ++i) {
    out << "<rect width=\"" << layout.cell << "\" height=\"" << layout.cell << "\"/>";
  }
  double inset = std::max(1.0, 0.12 * layout.cell);
  out << "</g>\r\n<rect id=\"coast\" width=\"" << layout.cell - 2 * inset << "\" height=\""
      << layout.cell - 2 * inset
      << "\"/>\r\n<path id=\"driven\"/>\r\n<path id=\"crashes\"/>\r\n<circle id=\"car\" r=\""
      << 0.25 * layout.cell << "\"/>\r\n</svg>\r\n";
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

std::string draw_page(const TrackMap& map, const Route& route, std::string_view title,
                      std::string_view verdict) {
  PictureLayout layout = picture_layout(map, title);
  TextWriter page;
  page.lines(
      "<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  page.escaped(title).lines("</title>\n<style>\n");
  style_sheet(page, layout);
  page.lines(
      "</style>\n</head>\n<body>\n<div id=\"controls\">\n"
      "<button id=\"prev\" type=\"button\" title=\"predchozi krok\">&lt;</button>\n"
      "<button id=\"play\" type=\"button\">prehrat</button>\n"
      "<button id=\"next\" type=\"button\" title=\"dalsi krok\">&gt;</button>\n"
      "<input id=\"slider\" type=\"range\" min=\"0\" step=\"1\" value=\"0\" max=\"");
  page << std::uint64_t{route.size()};
  page.lines(
      "\" aria-label=\"krok\">\n</div>\n<div id=\"panel\">\n"
      "<div id=\"step-text\"></div>\n<div id=\"line-text\"></div>\n"
      "<div id=\"cell-text\"></div>\n<div id=\"speed-text\"></div>\n"
      "<div id=\"crash-text\" hidden>naraz</div>\n<div id=\"verdict-text\" hidden></div>\n"
      "</div>\n<div id=\"board\">\n");
  page << svg_picture(map, route, title, PictureForm::kInline);
  overlay(page, layout);
  page.lines("</div>\n<script id=\"map-cells\" type=\"text/plain\">");
  map_rows(page, map);
  page.lines("</script>\n<script id=\"route-steps\" type=\"text/plain\">");
  route_steps(page, route);
  page.lines("</script>\n<script id=\"drive-module\" type=\"text/plain\">");
  base64(page, kPageModule, kPageModule_size);
  page.lines("</script>\n<script id=\"route-data\" type=\"application/json\">");
  route_data(page, map, route, layout, verdict);
  page.lines("</script>\n");
  for (const Script& script : kScripts) {
    page.lines("<script>\n")
        .lines(std::string_view(reinterpret_cast<const char*>(script.bytes), script.size))
        .lines("</script>\n");
  }
  page.lines("</body>\n</html>\n");
  return page.take();
}

}  // namespace racetrack
