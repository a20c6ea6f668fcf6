// The store is the truth while the shelf runs too: what another program
// deletes from it leaves the shelf, what it puts back shows.

#include <algorithm>
#include <string>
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
  std::unordered_set<std::string> stored;
  for (const ShelfEntry& entry : listing.entries) stored.insert(entry.containerBytes());
  // A container that cannot be read now is still there: its tile stays.
  for (const PlatformError& error : listing.unreadable) stored.insert(error.path);
  std::unordered_set<std::string> shown;
  for (const ShelfEntry& entry : entries_) shown.insert(entry.containerBytes());

  // What is being removed is the shelf's own business, and its report
  // brings the shelf up to date (an item being exported stays in the store
  // until its removal begins).
  const auto inFlight = [this](const ShelfEntry& entry) {
    return transfers_.removing().contains(entry.container());
  };
  const std::size_t before = entries_.size();
  std::erase_if(entries_, [&](const ShelfEntry& entry) {
    return !stored.contains(entry.containerBytes()) && !inFlight(entry);
  });
  bool changed = entries_.size() != before;
  // New ones go where their stamps put them among the others.
  const auto older = [](const ShelfEntry& a, const ShelfEntry& b) {
    return a.containerBytes() < b.containerBytes();
  };
  for (const ShelfEntry& entry : listing.entries) {
    if (shown.contains(entry.containerBytes())) continue;
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), entry, older), entry);
    changed = true;
  }
  if (!changed) return;
  render();
  position(true, false);
}

}  // namespace tessel
