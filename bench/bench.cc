// Benchmarks of the built programs, each run as a child process: wall time
// and peak resident memory (wait4 / ru_maxrss) of repeated runs, reported as
// medians, with the number of states the search reached.
//
//   ./build/bin/bench [--runs N] [--filter TEXT] [--solve PATH] [--test PATH]
//                     [--draw PATH]
//
// The maps are generated here, deterministically, or taken from the largest
// real tracks in tests/tracks; the routes of 10 and 100 million steps for
// test (65 and 650 MB, in the form solve writes) and the 10-million-step
// routes for draw are written here too.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/map_gen.h"

namespace {

namespace fs = std::filesystem;
using racetrack::testing::open_map;
using racetrack::testing::scatter_map;
using racetrack::testing::serpentine_map;
using racetrack::testing::spiral_map;

struct Run {
  double seconds = 0;
  long max_rss_kib = 0;
  int status = -1;
};

// Runs binary with args, standard output into out_path, and measures it.
Run run_child(const std::string& binary, const std::vector<std::string>& args,
              const std::string& out_path) {
  auto begin = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(127);
    dup2(out, 1);
    dup2(in, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  struct rusage usage{};
  wait4(pid, &wstatus, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  Run r;
  r.seconds = std::chrono::duration<double>(end - begin).count();
  r.max_rss_kib = usage.ru_maxrss;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return r;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

template <typename T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Case {
  std::string name;
  std::string program;  // "solve", "test" or "draw"
  std::string map_path;
  std::string route_path;  // read by test and draw; written by solve
  long long steps = 0;     // route length, for test and draw
  bool random_route = false;  // for draw: random steps instead of rocking
};

// A route of exactly `steps` steps (a multiple of 4) on the map "s.c", with
// CR LF line ends: it rocks between the first two cells and ends standing on
// the goal cell.
void write_long_route(const std::string& path, long long steps) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (long long i = 0; i + 4 < steps; i += 4) {
    std::fputs("1, 0\r\n-1, 0\r\n-1, 0\r\n1, 0\r\n", f);
  }
  std::fputs("1, 0\r\n-1, 0\r\n1, 0\r\n-1, 0\r\n", f);
  std::fclose(f);
}

// A route of `steps` random steps from a fixed seed: on an open map the car
// wanders over the whole map at every speed, so that hardly a segment of its
// path comes twice (the costliest picture of a route of that length).
void write_random_route(const std::string& path, long long steps) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::mt19937 random(11);
  static const char* const kLines[9] = {"-1, -1\n", "-1, 0\n", "-1, 1\n", "0, -1\n", "0, 0\n",
                                        "0, 1\n",   "1, -1\n", "1, 0\n",  "1, 1\n"};
  for (long long i = 0; i < steps; ++i) std::fputs(kLines[random() % 9], f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string filter;
  std::string solve = RACETRACK_SOLVE_BINARY;
  std::string test = RACETRACK_TEST_BINARY;
  std::string draw = RACETRACK_DRAW_BINARY;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (opt == "--filter") {
      filter = argv[i + 1];
    } else if (opt == "--solve") {
      solve = argv[i + 1];
    } else if (opt == "--test") {
      test = argv[i + 1];
    } else if (opt == "--draw") {
      draw = argv[i + 1];
    } else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }

  char dir_template[] = "/tmp/racetrack-bench-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;

  std::vector<Case> cases;
  auto add_generated = [&](const std::string& name, const std::string& text) {
    std::string map = dir + "/" + name + ".map";
    write_all(map, text);
    cases.push_back({name, "solve", map, dir + "/" + name + ".route", 0});
  };
  add_generated("open-255-nogoal", open_map(255, 255, false));
  add_generated("open-255-goal", open_map(255, 255, true));
  add_generated("serpentine-255", serpentine_map(255, 5, 3));
  add_generated("scatter-255", scatter_map(255, 20, 7, true));
  add_generated("spiral-255", spiral_map(255));

  // The largest real tracks by size of file, and the smallest example.
  std::vector<fs::path> tracks;
  for (const auto& e : fs::directory_iterator(std::string(RACETRACK_SOURCE_DIR) + "/tests/tracks")) {
    if (e.path().extension() == ".map") tracks.push_back(e.path());
  }
  std::sort(tracks.begin(), tracks.end(), [](const fs::path& a, const fs::path& b) {
    return fs::file_size(a) > fs::file_size(b);
  });
  for (std::size_t i = 0; i < tracks.size() && i < 4; ++i) {
    std::string name = "track-" + tracks[i].stem().string();
    cases.push_back({name, "solve", tracks[i].string(), dir + "/" + name + ".route", 0});
  }
  cases.push_back({"example-crash", "solve", std::string(RACETRACK_SOURCE_DIR) + "/examples/crash.map",
                   dir + "/crash.route", 0});

  {
    std::string map = dir + "/rock.map";
    write_all(map, "s.c\n");
    cases.push_back({"test-route-10M", "test", map, dir + "/rock.route", 10'000'000});
    cases.push_back({"test-route-100M", "test", map, dir + "/rock.route", 100'000'000});
  }
  {
    // The picture of a route that rocks between two cells ten million times,
    // and of ten million random steps over the whole map.
    std::string map = dir + "/open-255-draw.map";
    write_all(map, open_map(255, 255, true));
    cases.push_back({"draw-rock-10M", "draw", map, dir + "/draw-rock.route", 10'000'000});
    cases.push_back(
        {"draw-random-10M", "draw", map, dir + "/draw-random.route", 10'000'000, true});
  }

  std::printf("%-30s %5s %10s %10s %12s %10s %10s  %s\n", "benchmark", "runs", "median s",
              "min s", "states", "Mstates/s", "RSS MiB", "result");
  for (const Case& c : cases) {
    if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
    long long states = 0;
    std::string out = dir + "/stdout.txt";
    const std::string picture = dir + "/picture.svg";
    if (c.program == "test" || c.program == "draw") {
      if (c.random_route) {
        write_random_route(c.route_path, c.steps);
      } else {
        write_long_route(c.route_path, c.steps);
      }
      states = c.steps;
    } else {
      Run counted = run_child(RACETRACK_COUNT_BINARY, {c.map_path}, out);
      if (counted.status == 0) states = std::atoll(read_all(out).c_str());
    }
    std::vector<double> secs;
    std::vector<long> rss;
    std::string result;
    for (int r = 0; r < runs; ++r) {
      Run run = c.program == "test"   ? run_child(test, {c.map_path, c.route_path}, out)
                : c.program == "draw" ? run_child(draw, {c.map_path, c.route_path, picture}, out)
                                      : run_child(solve, {c.map_path, c.route_path}, out);
      secs.push_back(run.seconds);
      rss.push_back(run.max_rss_kib);
      if (r == 0) {
        result = read_all(out);
        if (c.program == "draw" && result.empty()) {
          char size[64];
          std::snprintf(size, sizeof size, "picture of %.3f MB",
                        static_cast<double>(fs::file_size(picture)) / 1e6);
          result = size;
        }
        if (c.program == "solve" && result.empty()) {
          std::string route = read_all(c.route_path);
          result = "route of " + std::to_string(std::count(route.begin(), route.end(), '\n')) +
                   " steps";
        }
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) {
          result.pop_back();
        }
        if (run.status != 0) result += " (exit status " + std::to_string(run.status) + ")";
      }
    }
    double med = median(secs);
    std::printf("%-30s %5d %10.3f %10.3f %12lld %10.1f %10.1f  %s\n", c.name.c_str(), runs, med,
                *std::min_element(secs.begin(), secs.end()), states,
                med > 0 ? static_cast<double>(states) / med / 1e6 : 0.0,
                static_cast<double>(median(rss)) / 1024.0, result.c_str());
    std::fflush(stdout);
    std::remove(c.route_path.c_str());
  }
  fs::remove_all(dir);
  return 0;
}
