// The store is the truth while the shelf runs too: what another program
// deletes from it leaves the shelf, what it puts back shows.

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "controller/shelf_controller.h"
#include "controller/store_watch.h"
#include "platform/dispatch.h"

namespace tessel {

void ShelfController::watchStore() {
  storeWatch_ = new StoreWatch(storage_.directory(), this);
  connect(storeWatch_, &StoreWatch::changed, this, &ShelfController::relistStore);
  storeWatch_->arm();
}

// On the worker, behind the copies and deletions already taken: what it
// lists is then the store as those left it, and their reports reach the
// main thread before this one. One listing at a time.
void ShelfController::relistStore() {
  if (state_.quitting()) return;
  if (relisting_) {
    relistAgain_ = true;
    return;
  }
  relisting_ = true;
  worker_.post([controller = QPointer<ShelfController>(this), storage = storage_] {
    Result<ShelfListing> listed = storage.list();
    postToMain([controller, listed = std::move(listed)]() mutable {
      reportListing(controller, std::move(listed));
    });
  });
}

void ShelfController::reportListing(QPointer<ShelfController> controller,
                                    Result<ShelfListing> listed) {
  if (!controller) return;
  ShelfController& self = *controller;
  self.relisting_ = false;
  // A store deleted whole is made anew by the listing: watched again.
  self.storeWatch_->arm();
  // A store that cannot be listed now (refused, unreadable) keeps the shelf
  // as it is: the launch said what was wrong, and drops say it again.
  if (listed && !self.state_.quitting()) self.applyListing(listed.value());
  if (std::exchange(self.relistAgain_, false)) self.relistStore();
}

void ShelfController::applyListing(const ShelfListing& listing) {
  // A container that cannot be read now is still there: its tile stays.
  std::unordered_set<std::string_view> unreadable;
  for (const PlatformError& error : listing.unreadable) unreadable.insert(error.path);
  // What is being removed is the shelf's own business, and its report
  // brings the shelf up to date (an item being exported stays in the store
  // until its removal begins).
  const auto stays = [&](const ShelfEntry& entry) {
    return unreadable.contains(entry.containerBytes()) ||
           transfers_.removing().contains(entry.container());
  };
  // Both lists are in the order of their containers: one walk through both
  // finds what left and what came, and new ones go where their stamps put
  // them among the others.
  const ShelfEntries& stored = listing.entries;
  ShelfEntries merged(entries_.directory());
  bool changed = false;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < entries_.size() || j < stored.size()) {
    const ShelfEntry shown = i < entries_.size() ? entries_[i] : ShelfEntry({}, {});
    const ShelfEntry found = j < stored.size() ? stored[j] : ShelfEntry({}, {});
    const int order = i == entries_.size() ? 1
                      : j == stored.size() ? -1
                                           : shown.containerBytes().compare(found.containerBytes());
    if (order == 0) {
      merged.push_back(shown);
      ++i;
      ++j;
    } else if (order < 0) {
      if (stays(shown)) {
        merged.push_back(shown);
      } else {
        changed = true;
      }
      ++i;
    } else {
      merged.push_back(found);
      changed = true;
      ++j;
    }
  }
  if (!changed) return;
  entries_ = std::move(merged);
  render();
  position(true, false);
}

}  // namespace tessel
