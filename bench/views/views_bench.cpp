// The shelf's update with many entries: the first call, which makes every
// tile, against a repeated call with the same entries, which should only find
// the tiles again and put them in place. Both are measured in this run and
// reported as a ratio; the goal is a repeat of at most 5 % of the first.
//
//   tessel_views_bench [entries]   (default 1000)

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "platform/headless/headless_window_system.h"
#include "tiles/entry_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<tessel::ShelfEntry> makeEntries(const std::filesystem::path& root, long count) {
  std::vector<tessel::ShelfEntry> entries;
  for (long i = 0; i < count; ++i) {
    const std::filesystem::path container = root / ("item-" + std::to_string(i));
    std::filesystem::create_directory(container);
    const std::filesystem::path file = container / ("note " + std::to_string(i) + ".txt");
    std::ofstream(file) << i << '\n';
    entries.emplace_back(container, file);
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  QTemporaryDir dir;
  if (!dir.isValid() || count <= 0) return 2;
  const std::vector<tessel::ShelfEntry> entries = makeEntries(dir.path().toStdString(), count);

  // The views' own cost: no window-system work on top.
  tessel::headless::WindowSystem windowSystem;
  tessel::ShelfPanel panel(windowSystem);
  panel.resize(326, 560);
  panel.show();
  QApplication::processEvents();
  tessel::ShelfView& view = panel.view();
  const QSizeF available(1440, 560);
  long configured = 0;
  const auto configure = [&configured](tessel::EntryView& tile) {
    ++configured;
    tile.preview = [] {};
  };

  const Clock::time_point firstStart = Clock::now();
  view.update(entries, 0, available, configure);
  const double first = millisecondsSince(firstStart);
  QApplication::processEvents();

  constexpr int kRepeats = 21;
  std::vector<double> repeats;
  for (int i = 0; i < kRepeats; ++i) {
    const Clock::time_point start = Clock::now();
    view.update(entries, 0, available, configure);
    repeats.push_back(millisecondsSince(start));
    QApplication::processEvents();
  }
  std::sort(repeats.begin(), repeats.end());
  const double repeat = repeats[kRepeats / 2];
  const double ratio = repeat / first;

  std::printf("update with %ld entries\n", count);
  std::printf("  first call (makes every tile):     %9.3f ms\n", first);
  std::printf("  repeated call, median of %d:       %9.3f ms (fastest %.3f, slowest %.3f)\n",
              kRepeats, repeat, repeats.front(), repeats.back());
  std::printf("  repeat / first:                    %9.2f %%  (goal: at most 5 %%)\n", ratio * 100);
  std::printf("  tiles configured: %ld (expected %ld)\n", configured, count);
  if (configured != count) return 1;
  return ratio <= 0.05 ? 0 : 1;
}
