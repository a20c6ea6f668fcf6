// One add and one removal on shelves of 20 (a screenful), 10,000, 100,000
// and 300,000 items, as the controller makes them: the change to the
// shelf's list, the hand-over to the view and the panel's repaint, under
// the offscreen platform, with no disk work (the add's copy is the store's
// and costs the same on any shelf). The sizes take turns in each round, and
// each round's times are divided by the screenful's of the same round.
// Built against whichever list the tree keeps, so that an older tree can be
// measured with this same file.
//
//   tessel_add_bench [rounds]   (default 21)

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "platform/headless/headless_window_system.h"
#if __has_include("store/shelf_entries.h")
#include "store/shelf_entries.h"
#define TESSEL_HAS_ENTRY_LIST 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

const std::string kStore = "/nonexistent/Tessel/Items";

tessel::ShelfEntry entryNumber(long i) {
  char name[96];
  std::snprintf(name, sizeof name, "/%016ld-%08lX-0000-4000-8000-000000000000",
                1700000000000000L + i, i);
  const std::string container = kStore + name;
  return tessel::ShelfEntry::fromBytes(container,
                                       container + "/note " + std::to_string(i) + ".txt");
}

// The shelf's list as the controller keeps it, changed as its reports do.
struct Shelf {
#ifdef TESSEL_HAS_ENTRY_LIST
  tessel::ShelfEntries entries{kStore};
  void add(const tessel::ShelfEntry& entry) {
    entries.insertOrdered(entry);
  }
  void remove(const tessel::ShelfEntry& entry) {
    if (auto at = entries.find(entry.containerBytes())) entries.erase(*at);
  }
  void show(tessel::ShelfView& view) {
    view.showEntries(entries, 0, QSizeF(1440, 560));
  }
#else
  std::vector<tessel::ShelfEntry> entries;
  void add(const tessel::ShelfEntry& entry) {
    entries.push_back(entry);
  }
  void remove(const tessel::ShelfEntry& entry) {
    std::erase_if(entries, [&](const tessel::ShelfEntry& e) {
      return e.containerBytes() == entry.containerBytes();
    });
  }
  void show(tessel::ShelfView& view) {
    view.update(entries, 0, QSizeF(1440, 560));
  }
#endif
};

struct Sized {
  long count;
  Shelf shelf;
  std::unique_ptr<tessel::ShelfPanel> panel;
  std::vector<double> add, remove, addRatio, removeRatio;
};

double timed(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print(const char* what, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  std::printf(" %s %.3f/%.3f/%.3f%s", what, v.front(), v[v.size() / 2], v.back(), unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  tessel::headless::WindowSystem windowSystem;
  std::vector<Sized> sizes;
  for (long count : {20L, 10000L, 100000L, 300000L})
    sizes.push_back({count, {}, {}, {}, {}, {}, {}});
  for (Sized& s : sizes) {
    for (long i = 0; i < s.count; ++i) s.shelf.add(entryNumber(i));
    s.panel = std::make_unique<tessel::ShelfPanel>(windowSystem);
    s.panel->resize(326, 560);
    s.panel->show();
    s.panel->view().updateReveal(1);  // open: the card and its tiles drawn
    s.shelf.show(s.panel->view());
    s.panel->repaint();
  }
  QApplication::processEvents();
  for (int round = -1; round < rounds; ++round) {  // round -1 warms
    for (Sized& s : sizes) {
      const tessel::ShelfEntry added = entryNumber(s.count + 1 + round);
      const double add = timed([&] {
        s.shelf.add(added);
        s.shelf.show(s.panel->view());
        s.panel->repaint();
      });
      QApplication::processEvents();
      const double remove = timed([&] {
        s.shelf.remove(added);
        s.shelf.show(s.panel->view());
        s.panel->repaint();
      });
      QApplication::processEvents();
      if (round < 0) continue;
      s.add.push_back(add);
      s.remove.push_back(remove);
      s.addRatio.push_back(add / sizes[0].add.back());
      s.removeRatio.push_back(remove / sizes[0].remove.back());
    }
  }
  std::printf(
      "one add and one removal to the repaint, %d rounds, min/median/max; ratios "
      "against the 20-item shelf of the same round (goal 1 +- 0.2)\n",
      rounds);
  for (const Sized& s : sizes) {
    std::printf("  %6ld items:", s.count);
    print("add", s.add, " ms");
    if (s.count != 20) print("[", s.addRatio, "x]");
    print(" removal", s.remove, " ms");
    if (s.count != 20) print("[", s.removeRatio, "x]");
    std::printf("\n");
  }
  return 0;
}
