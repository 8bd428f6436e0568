/*
 * Turns a heaptrack recording into bytes per category and prints two such results side by side.
 * heaptrack_print first writes the leaked stacks to a text file beside the recording; each line of
 * it is then split into a stack and a byte count, and the stack is matched against an ordered list
 * of patterns. The table joins both programs' categories by name, so the two sides line up only
 * because they share that one list.
 */
#include "heap_categories.h"

#include "bench_stats.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace pellora::bench {
namespace {

// First match wins, from the innermost frame out; a frame of GLib's allocator matches nothing.
const std::vector<std::pair<std::string, std::regex>>& categories() {
  // Order decides where patterns overlap: gtk_css_provider_new fits both "gtk_css" and "^_?gtk_",
  // so the CSS and icon theme entries must stay above the widgets one, which would otherwise take
  // their bytes. Being static, the patterns are compiled once, on the first call.
  static const std::vector<std::pair<std::string, std::regex>> list = {
      {"fontconfig", std::regex("^_?Fc")},
      {"HarfBuzz", std::regex("^_?hb_")},
      {"FreeType", std::regex("^FT_")},
      {"cairo (glyph caches, surfaces)", std::regex("^_?cairo")},
      {"Pango", std::regex("^_?pango")},
      {"GTK: CSS and styles", std::regex("gtk_css|gtk_style")},
      {"GTK: icon theme", std::regex("icon_theme")},
      {"sound and speech (libcanberra, libpulse, libspeechd)", std::regex("^(pa|ca|spd)_")},
      {"libsoup", std::regex("^_?soup_")},
      {"libsecret", std::regex("^_?secret_")},
      {"pellora's own", std::regex("pellora")},
      {"X11, xcb", std::regex("^_?X[A-Z]|^xcb_")},
      {"GDK", std::regex("^_?gdk_")},
      {"GTK: widgets", std::regex("^_?gtk_")},
      {"GIO: D-Bus, settings, modules", std::regex("^_?g_(dbus|settings|io_|task|socket|vfs)")},
      {"GObject types and classes", std::regex("^g_type_|^g_param_spec|^g_signal_new")},
      {"C library: loader, locale", std::regex("rtld|dl-init|_dl_|setlocale|bindtextdom")},
  };
  return list;
}

// Frames come outermost first, hence the walk from the back. For
// "main;gtk_main;pango_layout_new;g_malloc", g_malloc matches nothing and pango_layout_new then
// gives "Pango", before gtk_main is looked at.
std::string categoryOf(const std::string& stack) {
  std::vector<std::string> frames;
  std::stringstream in(stack);
  for (std::string frame; std::getline(in, frame, ';');) frames.push_back(frame);
  for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
    for (const auto& [name, pattern] : categories()) {
      if (std::regex_search(*frame, pattern)) return name;
    }
  }
  return "(other)";
}

}  // namespace

std::optional<HeapCategories> heapCategoriesOf(const std::string& heaptrackFile) {
  // The stacks of what was held at the end, with their bytes: "frame;frame;... bytes".
  const std::string stacks = heaptrackFile + ".stacks";
  const gchar* command[] = {"heaptrack_print",
                            "--flamegraph-cost-type",
                            "leaked",
                            "-f",
                            heaptrackFile.c_str(),
                            "-F",
                            stacks.c_str(),
                            nullptr};
  gint status = 0;
  // The call blocks until the tool exits, so the stacks file is complete before it is opened. The
  // exit status is looked at only once the spawn itself has succeeded.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(command), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    return std::nullopt;
  }
  std::ifstream in(stacks);
  if (!in) return std::nullopt;
  HeapCategories heap;
  std::map<std::string, std::string> seen;  // stack -> category, as stacks repeat
  for (std::string line; std::getline(in, line);) {
    // Frames may hold spaces themselves, as in "main;operator new(unsigned long) 4096", so only
    // the last space separates the stack from its bytes.
    const auto space = line.rfind(' ');
    if (space == std::string::npos) continue;
    const std::string stack = line.substr(0, space);
    auto known = seen.find(stack);
    if (known == seen.end()) known = seen.emplace(stack, categoryOf(stack)).first;
    heap[known->second] += std::strtoull(line.c_str() + space + 1, nullptr, 10);
  }
  // A stacks file without usable lines gives an empty map, which callers can tell from the nullopt
  // of a failure.
  return heap;
}

void printHeapCategories(const std::string& programName, const HeapCategories& program,
                         const std::string& yardstickName, const HeapCategories& yardstick) {
  // The union of both sides: a category that only one program has still gets a row, with 0 for the
  // other.
  std::set<std::string> names;
  for (const auto& [name, bytes] : program) names.insert(name);
  for (const auto& [name, bytes] : yardstick) names.insert(name);
  struct Row {
    std::string name;
    double programMb = 0;
    double yardstickMb = 0;
  };
  std::vector<Row> rows;
  Row total{"heap held, in all"};
  const auto at = [](const HeapCategories& heap, const std::string& name) {
    const auto found = heap.find(name);
    return found == heap.end() ? 0.0 : static_cast<double>(found->second) / 1048576.0;
  };
  for (const auto& name : names) {
    rows.push_back({name, at(program, name), at(yardstick, name)});
    total.programMb += rows.back().programMb;
    total.yardstickMb += rows.back().yardstickMb;
  }
  // Sorted by signed difference, so categories where the yardstick holds more come last: 5 against
  // 2 MB (+3) stands above 1 against 4 MB (-3).
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.programMb - a.yardstickMb > b.programMb - b.yardstickMb;
  });
  // Added after the sort, which would otherwise move the total in among the categories.
  rows.push_back(total);
  printRow("Heap by who allocated it",
           {programName + " MB", yardstickName + " MB", "difference MB"});
  for (const auto& row : rows) {
    printRow(row.name, {fixed(row.programMb, 2), fixed(row.yardstickMb, 2),
                        fixed(row.programMb - row.yardstickMb, 2)});
  }
}

}  // namespace pellora::bench
