#include "viewer/svg_picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "viewer/text_writer.h"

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

constexpr std::size_t kLongestLabel = 12;  // characters of step ranges before an ellipsis
constexpr double kLabelCharWidth = 0.6;    // generous width of a label character, in ems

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

// One rectangle for each run of cells of one kind in a row, grouped by kind:
// a group of rect elements in the standalone form, one path of the same
// rectangles in the inline form (the same pixels, but one element instead of
// thousands, which a browser parses and paints many times faster; a kind
// without cells has none).
void write_cells(TextWriter& out, const TrackMap& map, const PictureLayout& layout,
                 PictureForm form) {
  static constexpr std::uint32_t kKindColour[kKindCount] = {kWallColour, kFreeColour, kStartColour,
                                                            kGoalColour};
  const bool as_path = form == PictureForm::kInline;
  for (int kind = 0; kind < kKindCount; ++kind) {
    if (!as_path) {
      out << "<g fill=\"";
      out.colour(kKindColour[kind]) << "\">";
      out.end_line();
    }
    bool any = false;
    for (int y = 0; y < map.height; ++y) {
      int x = 0;
      while (x < map.width) {
        CellKind run_kind = kind_of(map.cell(x, y));
        int end = x + 1;
        while (end < map.width && kind_of(map.cell(end, y)) == run_kind) ++end;
        if (run_kind == kind) {
          const int left = layout.left + x * layout.cell;
          const int top = layout.top + y * layout.cell;
          const int width = (end - x) * layout.cell;
          if (as_path) {
            if (!any) {
              out << "<path fill=\"";
              out.colour(kKindColour[kind]) << "\" d=\"";
            }
            out << 'M' << left << ' ' << top << 'h' << width << 'v' << layout.cell << 'h'
                << -width << 'z';
            out.flush_if_full();
          } else {
            out << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << width
                << "\" height=\"" << layout.cell << "\"/>";
            out.end_line();
          }
          any = true;
        }
        x = end;
      }
    }
    if (!as_path) {
      out << "</g>";
      out.end_line();
    } else if (any) {
      out << "\"/>";
      out.end_line();
    }
  }
}

void write_grid_lines(TextWriter& out, const TrackMap& map, const PictureLayout& layout) {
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

int cell_index(const Car& car) { return car.x * kMaxMapSide + car.y; }
int cell_x(int index) { return index / kMaxMapSide; }
int cell_y(int index) { return index % kMaxMapSide; }

void write_point(TextWriter& out, const PictureLayout& layout, int cell) {
  out << layout.centre_x(cell_x(cell)) << ',' << layout.centre_y(cell_y(cell));
}

// The numbers of the steps that leave the car on one cell, as ascending
// ranges "1-3, 7, 9-12", and an ellipsis once they grow past kLongestLabel
// characters.
class StepLabel {
 public:
  void add(std::uint64_t step) {
    if (first_ != 0 && step == last_ + 1) {
      last_ = step;
      return;
    }
    close_range();
    if (!cut_) first_ = last_ = step;
  }

  // Ends the open range; call once after the last add().
  void finish() { close_range(); }

  const std::string& text() const { return text_; }
  bool cut() const { return cut_; }

  // A generous width of the label, in ems.
  double width() const {
    return kLabelCharWidth * (text_.size() + (cut_ ? 2 : 0)) + (cut_ ? 1 : 0);
  }

 private:
  void close_range() {
    if (first_ == 0) return;
    char buffer[48];
    char* end = std::to_chars(buffer, buffer + 20, first_).ptr;
    if (last_ != first_) {
      *end++ = '-';
      end = std::to_chars(end, end + 20, last_).ptr;
    }
    std::string_view range(buffer, end - buffer);
    if (text_.empty()) {
      text_ = range;  // the first range is always shown
    } else if (text_.size() + 2 + range.size() <= kLongestLabel) {
      text_ += ", ";
      text_ += range;
    } else {
      cut_ = true;
    }
    first_ = 0;
  }

  std::string text_;
  std::uint64_t first_ = 0;  // the open range, none when 0 (steps count from 1)
  std::uint64_t last_ = 0;
  bool cut_ = false;
};

// Cells in the order the route first marks them, each once.
class CellList {
 public:
  CellList() : seen_(kMaxMapSide * kMaxMapSide) {}
  // True when the cell is new to the list.
  bool add(int cell) {
    if (seen_[cell]) return false;
    seen_[cell] = true;
    cells_.push_back(cell);
    return true;
  }
  const std::vector<int>& cells() const { return cells_; }

 private:
  std::vector<bool> seen_;
  std::vector<int> cells_;
};

// What the picture shows of a route, gathered in one drive along it: where
// the car landed, where it crashed, where it ended and which steps left it on
// each cell.
struct RouteSurvey {
  CellList landings;
  CellList crashes;
  CellList labelled;              // cells with step numbers, in order
  std::vector<StepLabel> labels;  // by cell; empty unless steps are numbered
  Car end;
};

RouteSurvey survey_route(const TrackMap& map, const Route& route, bool numbered) {
  RouteSurvey survey;
  if (numbered) survey.labels.resize(kMaxMapSide * kMaxMapSide);
  Car car = start_car(map);
  std::uint64_t step = 0;
  for (const Acceleration& a : route) {
    ++step;
    bool crashed = drive_step(map, car, a);
    int cell = cell_index(car);
    (crashed ? survey.crashes : survey.landings).add(cell);
    if (numbered) {
      survey.labelled.add(cell);
      survey.labels[cell].add(step);
    }
  }
  for (int cell : survey.labelled.cells()) survey.labels[cell].finish();
  survey.end = car;
  return survey;
}

// The set of segments already drawn, each an unordered pair of cells, kept
// in an open-addressing table of 32-bit keys.
class SegmentSet {
 public:
  SegmentSet() : slots_(1024, kEmpty) {}

  // True when the segment between the two cells is new to the set.
  bool insert(int a, int b) {
    if (a > b) std::swap(a, b);
    std::uint32_t key = static_cast<std::uint32_t>(a) << 16 | static_cast<std::uint32_t>(b);
    if (2 * (count_ + 1) > slots_.size()) grow();
    if (!place(slots_, key)) return false;
    ++count_;
    return true;
  }

 private:
  // No pair of cells below 65025 gives this key.
  static constexpr std::uint32_t kEmpty = 0xffffffff;

  static bool place(std::vector<std::uint32_t>& slots, std::uint32_t key) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = (key * std::uint64_t{0x9e3779b97f4a7c15}) >> 32 & mask;
    while (slots[i] != kEmpty) {
      if (slots[i] == key) return false;
      i = (i + 1) & mask;
    }
    slots[i] = key;
    return true;
  }

  void grow() {
    std::vector<std::uint32_t> bigger(2 * slots_.size(), kEmpty);
    for (std::uint32_t key : slots_) {
      if (key != kEmpty) place(bigger, key);
    }
    slots_.swap(bigger);
  }

  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

// The route as one path through the car's positions, driven again step by
// step: a segment already drawn ends a stretch of the path, and the next new
// segment starts another ("M x,y x,y ..." draws lines from point to point).
void write_route_lines(TextWriter& out, const TrackMap& map, const Route& route,
                       const PictureLayout& layout) {
  out << "<path fill=\"none\" stroke=\"";
  out.colour(kRouteColour) << "\" stroke-width=\"" << std::max(1.0, 0.12 * layout.cell)
                           << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"";
  SegmentSet drawn;
  Car car = start_car(map);
  int from = cell_index(car);
  bool open = false;  // a stretch is being drawn
  bool first = true;  // no stretch yet
  for (const Acceleration& a : route) {
    drive_step(map, car, a);
    int to = cell_index(car);
    if (from == to) {
      // A stop adds nothing to see: it continues a stretch but starts none.
      if (open && drawn.insert(from, to)) {
        out << ' ';
        write_point(out, layout, to);
      }
    } else if (drawn.insert(from, to)) {
      if (!open) {
        out << (first ? "M" : " M");
        write_point(out, layout, from);
        open = true;
        first = false;
      }
      out << ' ';
      write_point(out, layout, to);
      if (!out.flush_if_full()) return;
    } else {
      open = false;
    }
    from = to;
  }
  out << "\"/>";
  out.end_line();
}

// A dot on each cell where a step landed, a cross on each where one crashed.
// The inline form has no group for dots where there are none.
void write_marks(TextWriter& out, const RouteSurvey& survey, const PictureLayout& layout,
                 PictureForm form) {
  double cell = layout.cell;
  double line = std::max(1.0, 0.12 * cell);

  if (form == PictureForm::kStandalone || !survey.landings.cells().empty()) {
    out << "<g fill=\"";
    out.colour(kRouteColour) << "\">";
    out.end_line();
    double dot = std::max(1.0, 0.16 * cell);
    for (int index : survey.landings.cells()) {
      out << "<circle cx=\"" << layout.centre_x(cell_x(index)) << "\" cy=\""
          << layout.centre_y(cell_y(index)) << "\" r=\"" << dot << "\"/>";
      out.end_line();
    }
    out << "</g>";
    out.end_line();
  }

  double arm = 0.3 * cell;
  out << "<path fill=\"none\" stroke=\"";
  out.colour(kCrashColour) << "\" stroke-width=\"" << line << "\" stroke-linecap=\"round\" d=\"";
  for (int index : survey.crashes.cells()) {
    out << 'M' << layout.centre_x(cell_x(index)) - arm << ' '
        << layout.centre_y(cell_y(index)) - arm << 'l' << 2 * arm << ' ' << 2 * arm << "m0 "
        << -2 * arm << 'l' << -2 * arm << ' ' << 2 * arm;
    if (!out.flush_if_full()) return;
  }
  out << "\"/>";
  out.end_line();
}

void write_final_ring(TextWriter& out, const TrackMap& map, const Car& end,
                      const PictureLayout& layout) {
  out << "<circle fill=\"none\" stroke=\"";
  out.colour(on_goal(map, end) ? kGoodEndColour : kBadEndColour)
      << "\" stroke-width=\"" << std::max(1.5, 0.12 * layout.cell) << "\" cx=\""
      << layout.centre_x(end.x) << "\" cy=\"" << layout.centre_y(end.y) << "\" r=\""
      << layout.ring_radius << "\"/>";
  out.end_line();
}

double label_font_size(const PictureLayout& layout) { return 0.42 * layout.cell; }
double label_x(const PictureLayout& layout, int x) {
  return layout.centre_x(x) + 0.28 * layout.cell;
}

// Widens the picture where a label would reach past its right edge.
void fit_labels(PictureLayout& layout, const RouteSurvey& survey) {
  double right = 0;
  for (int index : survey.labelled.cells()) {
    right = std::max(right, label_x(layout, cell_x(index)) +
                                survey.labels[index].width() * label_font_size(layout));
  }
  layout.width = std::max(layout.width, static_cast<int>(std::ceil(right)) + kMargin);
}

// Each cell's step numbers to the upper right of its centre, one label per
// cell, so that the numbers of steps ending on one cell do not print over
// each other.
void write_step_numbers(TextWriter& out, const RouteSurvey& survey, const PictureLayout& layout) {
  double cell = layout.cell;
  out << "<g font-family=\"sans-serif\" font-size=\"" << label_font_size(layout) << "\" fill=\"";
  out.colour(kTextColour) << "\" stroke=\"#ffffff\" stroke-width=\"" << 0.08 * cell
                          << "\" stroke-linejoin=\"round\" paint-order=\"stroke\">";
  out.end_line();
  for (int index : survey.labelled.cells()) {
    const StepLabel& label = survey.labels[index];
    out << "<text x=\"" << label_x(layout, cell_x(index)) << "\" y=\""
        << layout.centre_y(cell_y(index)) - 0.22 * cell << "\">" << label.text();
    if (label.cut()) out << ", &#8230;";
    out << "</text>";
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

std::string picture_title(const TrackMap& map, const Route& route, std::string_view verdict) {
  std::string title = "Mapa " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                      ", trasa " + std::to_string(route.size()) + " kroku: ";
  title += verdict;
  return title;
}

bool write_svg_picture(const TrackMap& map, const Route& route, std::string_view title,
                       const PictureSink& sink, PictureForm form) {
  PictureLayout layout = picture_layout(map, title);
  RouteSurvey survey = survey_route(map, route, layout.step_numbers);
  if (layout.step_numbers) fit_labels(layout, survey);

  TextWriter out(&sink);
  if (form == PictureForm::kStandalone) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out.end_line() << "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  } else {
    // HTML needs neither the declaration nor the namespace; the page's style
    // sheet refers to the picture by its id.
    out << "<svg id=\"picture\"";
  }
  out << " width=\"" << layout.width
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

  write_cells(out, map, layout, form);
  write_grid_lines(out, map, layout);
  if (!out.flush()) return false;
  write_route_lines(out, map, route, layout);
  if (!out.flush()) return false;
  write_marks(out, survey, layout, form);
  write_final_ring(out, map, survey.end, layout);
  if (layout.step_numbers) write_step_numbers(out, survey, layout);

  out << "</svg>";
  out.end_line();
  return out.flush();
}

std::string svg_picture(const TrackMap& map, const Route& route, std::string_view title,
                        PictureForm form) {
  std::string text;
  write_svg_picture(
      map, route, title,
      [&text](std::string_view piece) {
        text += piece;
        return true;
      },
      form);
  return text;
}

}  // namespace racetrack
