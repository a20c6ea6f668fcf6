// The shelf's update with many entries against one with a screenful, under
// the offscreen platform, measured in the same run: the first call (which
// makes the tiles in view) and a repeated call with the same entries (which
// finds them again). Only the rows in view have tiles, so the widget work
// is that of a screenful whatever the number of entries, and what grows with
// it is plain data: the goal is no more tiles than the view holds, none made
// again by a repeat, and the data work is reported per entry.
// bench/views/run.sh measures the whole program on a real X server.
//
//   tessel_views_bench [entries]   (default 10000)

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "panel_view/shelf_panel.h"
#include "platform/headless/headless_window_system.h"
#include "panel_view/shelf_view.h"
#include "tiles/entry_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<tessel::ShelfEntry> makeEntries(const std::filesystem::path& root,
                                            const std::string& prefix, long count) {
  std::vector<tessel::ShelfEntry> entries;
  for (long i = 0; i < count; ++i) {
    const std::filesystem::path container = root / (prefix + std::to_string(i));
    std::filesystem::create_directory(container);
    const std::filesystem::path file = container / ("note " + std::to_string(i) + ".txt");
    std::ofstream(file) << i << '\n';
    entries.emplace_back(container, file);
  }
  return entries;
}

struct Timing {
  double first = 0;
  double repeat = 0;   // median
  long made = 0;       // tiles made by the first call
  long madeAgain = 0;  // by the repeats
};

// The tiles the view has, as a set of addresses.
std::set<const tessel::EntryView*> tilesOf(const tessel::ShelfView& view) {
  const auto tiles = view.findChildren<tessel::EntryView*>();
  return {tiles.begin(), tiles.end()};
}

// The tiles one update makes: those there after it that were not before. A
// tile let go of before the call may have left its address to a new one,
// which is then still counted as made.
long tilesMadeBy(tessel::ShelfView& view, const std::vector<tessel::ShelfEntry>& entries,
                 double* milliseconds) {
  const std::set<const tessel::EntryView*> before = tilesOf(view);
  const Clock::time_point start = Clock::now();
  view.update(entries, 0, QSizeF(1440, 560));
  *milliseconds = millisecondsSince(start);
  long made = 0;
  for (const tessel::EntryView* tile : tilesOf(view)) made += before.contains(tile) ? 0 : 1;
  return made;
}

Timing measure(tessel::ShelfView& view, const std::vector<tessel::ShelfEntry>& entries) {
  Timing timing;
  double unused = 0;
  // From an empty shelf, its tiles gone.
  tilesMadeBy(view, {}, &unused);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();

  timing.made = tilesMadeBy(view, entries, &timing.first);
  QApplication::processEvents();

  constexpr int kRepeats = 21;
  std::vector<double> repeats;
  for (int i = 0; i < kRepeats; ++i) {
    double took = 0;
    timing.madeAgain += tilesMadeBy(view, entries, &took);
    repeats.push_back(took);
    QApplication::processEvents();
  }
  std::sort(repeats.begin(), repeats.end());
  timing.repeat = repeats[kRepeats / 2];
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  QTemporaryDir dir;
  if (!dir.isValid() || count <= 0) return 2;
  const std::filesystem::path root = dir.path().toStdString();
  // A screenful: 20 entries fill the 436 pixels of a 560 pixel high shelf.
  constexpr long kScreenful = 20;
  const std::vector<tessel::ShelfEntry> warmUp = makeEntries(root, "warm-", kScreenful);
  const std::vector<tessel::ShelfEntry> screenful = makeEntries(root, "few-", kScreenful);
  const std::vector<tessel::ShelfEntry> many = makeEntries(root, "many-", count);

  // The views' own cost: no window-system work on top.
  tessel::headless::WindowSystem windowSystem;
  tessel::ShelfPanel panel(windowSystem);
  panel.resize(326, 560);
  panel.show();
  QApplication::processEvents();
  tessel::ShelfView& view = panel.view();
  // What a first update costs once per process (the MIME database, the icon
  // theme) is paid here, for neither side.
  measure(view, warmUp);
  const Timing few = measure(view, screenful);
  const Timing lots = measure(view, many);

  const long window = (5 + 1 + 2) * 2;  // the rows 436 pixels touch, a margin row each way
  const double perEntry = (lots.first - few.first) * 1000.0 / double(count - kScreenful);
  std::printf("update of an empty shelf with %ld entries, against %ld\n", count, kScreenful);
  std::printf("  first call, %6ld entries:    %9.3f ms, %ld tiles made\n", kScreenful, few.first,
              few.made);
  std::printf("  first call, %6ld entries:    %9.3f ms, %ld tiles made (goal: at most %ld)\n",
              count, lots.first, lots.made, window);
  std::printf("  data work per entry:          %9.3f us\n", perEntry);
  std::printf(
      "  repeated call, median of 21:  %9.3f ms with %ld, %.3f ms with %ld; tiles made "
      "again: %ld (goal: 0)\n",
      few.repeat, kScreenful, lots.repeat, count, lots.madeAgain);
  return lots.made <= window && lots.madeAgain == 0 ? 0 : 1;
}
