#pragma once

// Read access to the shelf view's parts for the tests, and the few private
// operations that another part of the program drives (the drop highlight).

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panel_view/card_layers.h"
#include "panel_view/shelf_close_button.h"
#include "panel_view/shelf_view.h"
#include "panel_view/tab_view.h"
#include "tiles/entry_view.h"

namespace tessel {

class ShelfViewTestPeer {
 public:
  explicit ShelfViewTestPeer(ShelfView& view) : view_(view) {}

  TabView* tab() const { return view_.tab_; }
  // Whether the card has been made yet; looking at any of its parts below
  // makes it, as its first need does in the program.
  bool hasCard() const { return view_.card_ != nullptr; }
  ShelfCloseButton* close() const { return made().close_; }
  QWidget* card() const { return made().card_; }
  QWidget* background() const { return made().background_; }
  QWidget* glass() const { return made().glass_; }
  FillLayer* tint() const { return made().tint_; }
  QLabel* title() const { return made().title_; }
  QLabel* count() const { return made().count_; }
  QLabel* emblem() const { return made().emblem_; }
  FillLayer* divider() const { return made().headerDivider_; }
  QScrollArea* scroll() const { return made().scroll_; }
  QScrollBar* bar() const { return made().scroll_->verticalScrollBar(); }
  ShelfCloseButton* scrollUp() const { return made().scrollUp_; }
  ShelfCloseButton* scrollDown() const { return made().scrollDown_; }
  BorderLayer* border() const { return made().border_; }
  QWidget* list() const { return made().list_; }
  QLabel* emptyLabel() const { return made().emptyLabel_; }
  // The tiles there are, of the entries from tilesBegin() on, in order.
  const std::vector<EntryView*>& tiles() const { return made().tiles_; }
  std::size_t tilesBegin() const { return made().tilesBegin_; }
  bool needsVerticalScroll() const { return view_.needsVerticalScroll_; }
  void showDropHighlight(bool on) { view_.showDropHighlight(on); }
  // What update() does with its count text, without thousands of entries.
  void showCount(const QString& text) {
    made().count_->setText(text);
    view_.layoutNow();
  }

 private:
  ShelfView& made() const {
    view_.prepareCard();
    return view_;
  }

  ShelfView& view_;
};

// Entries of a store that is not there: enough for tiles to show names
// and icons, without thousands of files on disk.
inline std::vector<ShelfEntry> imaginaryEntries(std::size_t n) {
  std::vector<ShelfEntry> entries;
  entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::filesystem::path container = "/nonexistent/Items/item-" + std::to_string(i);
    entries.emplace_back(container, container / ("note " + std::to_string(i) + ".txt"));
  }
  return entries;
}

// Real items on disk for tiles to show: container folders with one small
// text file each, named after their index.
class ShelfItems {
 public:
  std::vector<ShelfEntry> make(std::size_t n, std::size_t first = 0) {
    std::vector<ShelfEntry> entries;
    entries.reserve(n);
    for (std::size_t i = first; i < first + n; ++i) {
      const std::filesystem::path container = root() / ("item-" + std::to_string(i));
      std::filesystem::create_directories(container);
      const std::filesystem::path file = container / ("note " + std::to_string(i) + ".txt");
      std::ofstream(file) << "item " << i << '\n';
      entries.emplace_back(container, file);
    }
    return entries;
  }

 private:
  std::filesystem::path root() const { return dir_.path().toStdString(); }
  QTemporaryDir dir_;
};

}  // namespace tessel
