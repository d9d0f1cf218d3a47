#include "viewer/svg_picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace racetrack {

namespace {

constexpr int kMargin = 10;              // blank border round the picture
constexpr int kTitleSize = 16;           // font size of the title line
constexpr int kTitleBand = 26;           // room for the title above the grid
constexpr double kTitleCharWidth = 9.0;  // generous width of one title character
constexpr int kLargestCell = 32;
constexpr int kSmallestCell = 6;
constexpr int kLongestSide = 1600;  // the grid's longer side aims at this
constexpr int kSmallestNumberedCell = 20;

// Builds the text of the picture; every line ends in CR LF.
class SvgText {
 public:
  std::string take() { return std::move(text_); }

  SvgText& operator<<(std::string_view s) {
    text_ += s;
    return *this;
  }
  SvgText& operator<<(char c) {
    text_ += c;
    return *this;
  }
  SvgText& operator<<(int n) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    text_.append(buffer, end);
    return *this;
  }
  // Two decimals at most, without trailing zeros.
  SvgText& operator<<(double d) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 2);
    if (ec != std::errc()) return *this << "0";
    char* last = end;
    while (last > buffer && last[-1] == '0') --last;
    if (last > buffer && last[-1] == '.') --last;
    if (last == buffer + 2 && buffer[0] == '-' && buffer[1] == '0') return *this << "0";
    text_.append(buffer, last);
    return *this;
  }
  SvgText& colour(std::uint32_t rgb) {
    static constexpr char kHex[] = "0123456789abcdef";
    text_ += '#';
    for (int shift = 20; shift >= 0; shift -= 4) text_ += kHex[(rgb >> shift) & 0xf];
    return *this;
  }
  // Text content or attribute value with the XML special characters escaped.
  SvgText& escaped(std::string_view s) {
    for (char c : s) {
      switch (c) {
        case '&':
          text_ += "&amp;";
          break;
        case '<':
          text_ += "&lt;";
          break;
        case '>':
          text_ += "&gt;";
          break;
        case '"':
          text_ += "&quot;";
          break;
        default:
          text_ += c;
      }
    }
    return *this;
  }
  SvgText& end_line() {
    text_ += "\r\n";
    return *this;
  }

 private:
  std::string text_;
};

enum CellKind { kWall, kFree, kStart, kGoal, kKindCount };

CellKind kind_of(char cell) {
  switch (cell) {
    case kWallCell:
      return kWall;
    case kGoalCell:
      return kGoal;
    case kStartCell:
      return kStart;
    default:
      return kFree;
  }
}

// One rectangle for each run of cells of one kind in a row, grouped by kind.
void write_cells(SvgText& out, const TrackMap& map, const PictureLayout& layout) {
  static constexpr std::uint32_t kKindColour[kKindCount] = {kWallColour, kFreeColour, kStartColour,
                                                            kGoalColour};
  SvgText runs[kKindCount];
  for (int y = 0; y < map.height; ++y) {
    int x = 0;
    while (x < map.width) {
      CellKind kind = kind_of(map.cell(x, y));
      int end = x + 1;
      while (end < map.width && kind_of(map.cell(end, y)) == kind) ++end;
      runs[kind] << "<rect x=\"" << layout.left + x * layout.cell << "\" y=\""
                 << layout.top + y * layout.cell << "\" width=\"" << (end - x) * layout.cell
                 << "\" height=\"" << layout.cell << "\"/>";
      runs[kind].end_line();
      x = end;
    }
  }
  for (int kind = 0; kind < kKindCount; ++kind) {
    out << "<g fill=\"";
    out.colour(kKindColour[kind]) << "\">";
    out.end_line() << runs[kind].take() << "</g>";
    out.end_line();
  }
}

void write_grid_lines(SvgText& out, const TrackMap& map, const PictureLayout& layout) {
  double width = layout.cell >= 12 ? 1.0 : 0.5;
  out << "<path fill=\"none\" stroke=\"";
  out.colour(kGridColour) << "\" stroke-width=\"" << width
                          << "\" shape-rendering=\"crispEdges\" d=\"";
  for (int x = 0; x <= map.width; ++x) {
    out << 'M' << layout.left + x * layout.cell << ' ' << layout.top << 'v'
        << map.height * layout.cell;
  }
  for (int y = 0; y <= map.height; ++y) {
    out << 'M' << layout.left << ' ' << layout.top + y * layout.cell << 'h'
        << map.width * layout.cell;
  }
  out << "\"/>";
  out.end_line();
}

void write_point(SvgText& out, const PictureLayout& layout, const Car& car) {
  out << layout.centre_x(car.x) << ',' << layout.centre_y(car.y);
}

void write_route(SvgText& out, const RouteTrace& trace, const PictureLayout& layout) {
  double cell = layout.cell;
  double line = std::max(1.0, 0.12 * cell);

  out << "<polyline fill=\"none\" stroke=\"";
  out.colour(kRouteColour) << "\" stroke-width=\"" << line
                           << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
  for (std::size_t i = 0; i < trace.positions.size(); ++i) {
    if (i != 0) out << ' ';
    write_point(out, layout, trace.positions[i]);
  }
  out << "\"/>";
  out.end_line();

  // A dot where each step landed; a crashed step did not land.
  out << "<g fill=\"";
  out.colour(kRouteColour) << "\">";
  out.end_line();
  double dot = std::max(1.0, 0.16 * cell);
  for (std::size_t i = 1; i < trace.positions.size(); ++i) {
    if (trace.crashed[i - 1]) continue;
    out << "<circle cx=\"" << layout.centre_x(trace.positions[i].x) << "\" cy=\""
        << layout.centre_y(trace.positions[i].y) << "\" r=\"" << dot << "\"/>";
    out.end_line();
  }
  out << "</g>";
  out.end_line();

  // A cross where the car stood at each crash.
  double arm = 0.3 * cell;
  out << "<path fill=\"none\" stroke=\"";
  out.colour(kCrashColour) << "\" stroke-width=\"" << line << "\" stroke-linecap=\"round\" d=\"";
  for (std::size_t i = 1; i < trace.positions.size(); ++i) {
    if (!trace.crashed[i - 1]) continue;
    const Car& car = trace.positions[i];
    out << 'M' << layout.centre_x(car.x) - arm << ' ' << layout.centre_y(car.y) - arm << 'l'
        << 2 * arm << ' ' << 2 * arm << "m0 " << -2 * arm << 'l' << -2 * arm << ' ' << 2 * arm;
  }
  out << "\"/>";
  out.end_line();
}

void write_final_ring(SvgText& out, const TrackMap& map, const RouteTrace& trace,
                      const PictureLayout& layout) {
  const Car& end = trace.positions.back();
  out << "<circle fill=\"none\" stroke=\"";
  out.colour(on_goal(map, end) ? kGoodEndColour : kBadEndColour)
      << "\" stroke-width=\"" << std::max(1.5, 0.12 * layout.cell) << "\" cx=\""
      << layout.centre_x(end.x) << "\" cy=\"" << layout.centre_y(end.y) << "\" r=\""
      << layout.ring_radius << "\"/>";
  out.end_line();
}

// Each step's number to the upper right of where the car stands after it.
// The numbers of all steps that leave the car on one cell (a crash, or a cell
// passed again) form one label, so they do not print over each other.
void write_step_numbers(SvgText& out, const RouteTrace& trace, const PictureLayout& layout) {
  std::vector<std::string> labels(kMaxMapSide * kMaxMapSide);
  std::vector<int> order;  // cells in the order their first step reached them
  for (std::size_t i = 1; i < trace.positions.size(); ++i) {
    const Car& car = trace.positions[i];
    std::string& label = labels[car.x * kMaxMapSide + car.y];
    if (label.empty()) {
      order.push_back(car.x * kMaxMapSide + car.y);
    } else {
      label += ',';
    }
    label += std::to_string(i);
  }

  double cell = layout.cell;
  out << "<g font-family=\"sans-serif\" font-size=\"" << 0.42 * cell << "\" fill=\"";
  out.colour(kTextColour) << "\" stroke=\"#ffffff\" stroke-width=\"" << 0.08 * cell
                          << "\" stroke-linejoin=\"round\" paint-order=\"stroke\">";
  out.end_line();
  for (int index : order) {
    int x = index / kMaxMapSide;
    int y = index % kMaxMapSide;
    out << "<text x=\"" << layout.centre_x(x) + 0.28 * cell << "\" y=\""
        << layout.centre_y(y) - 0.22 * cell << "\">" << labels[index] << "</text>";
    out.end_line();
  }
  out << "</g>";
  out.end_line();
}

}  // namespace

PictureLayout picture_layout(const TrackMap& map, std::string_view title) {
  PictureLayout layout;
  int side = std::max(map.width, map.height);
  layout.cell = std::clamp(kLongestSide / std::max(side, 1), kSmallestCell, kLargestCell);
  layout.left = kMargin;
  layout.top = kMargin + kTitleBand;
  int title_width = static_cast<int>(std::ceil(title.size() * kTitleCharWidth));
  layout.width = 2 * kMargin + std::max(map.width * layout.cell, title_width);
  layout.height = layout.top + map.height * layout.cell + kMargin;
  layout.ring_radius = 0.36 * layout.cell;
  layout.step_numbers = layout.cell >= kSmallestNumberedCell;
  return layout;
}

RouteTrace trace_route(const TrackMap& map, const Route& route) {
  RouteTrace trace;
  trace.positions.reserve(route.size() + 1);
  trace.crashed.reserve(route.size());
  Car car = start_car(map);
  trace.positions.push_back(car);
  for (const Acceleration& a : route) {
    trace.crashed.push_back(drive_step(map, car, a));
    trace.positions.push_back(car);
  }
  return trace;
}

std::string picture_title(const TrackMap& map, const Route& route, std::string_view verdict) {
  std::string title = "Mapa " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                      ", trasa " + std::to_string(route.size()) + " kroku: ";
  title += verdict;
  return title;
}

std::string svg_picture(const TrackMap& map, const Route& route, std::string_view title) {
  PictureLayout layout = picture_layout(map, title);
  RouteTrace trace = trace_route(map, route);

  SvgText out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  out.end_line() << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << layout.width
                 << "\" height=\"" << layout.height << "\" viewBox=\"0 0 " << layout.width << ' '
                 << layout.height << "\">";
  out.end_line() << "<title>";
  out.escaped(title) << "</title>";
  out.end_line() << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>";
  out.end_line() << "<text x=\"" << kMargin << "\" y=\"" << kMargin + kTitleSize
                 << "\" font-family=\"sans-serif\" font-size=\"" << kTitleSize << "\" fill=\"";
  out.colour(kTextColour) << "\">";
  out.escaped(title) << "</text>";
  out.end_line();

  write_cells(out, map, layout);
  write_grid_lines(out, map, layout);
  write_route(out, trace, layout);
  write_final_ring(out, map, trace, layout);
  if (layout.step_numbers) write_step_numbers(out, trace, layout);

  out << "</svg>";
  out.end_line();
  return out.take();
}

}  // namespace racetrack
