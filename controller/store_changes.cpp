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
// reads is then the store as those left it, and their reports reach the
// main thread before this one. One reading at a time; what changes
// meanwhile is read after it. Only the containers whose names came or went
// are read, so following one change costs the same on any shelf; the whole
// store is listed only where the watch could not say what changed.
void ShelfController::relistStore() {
  if (state_.quitting()) return;
  StoreWatch::Changes changes = storeWatch_->takeChanges();
  storeChanges_.whole = storeChanges_.whole || changes.whole;
  if (storeChanges_.whole) {
    storeChanges_.names.clear();
  } else {
    storeChanges_.names.merge(changes.names);
  }
  if (relisting_) {
    relistAgain_ = true;
    return;
  }
  if (!storeChanges_.whole && storeChanges_.names.empty()) return;
  relisting_ = true;
  StoreWatch::Changes taken = std::exchange(storeChanges_, {});
  worker_.post(
      [controller = QPointer<ShelfController>(this), storage = storage_, taken = std::move(taken)] {
        if (taken.whole) {
          Result<ShelfListing> listed = storage.list();
          postToMain([controller, listed = std::move(listed)]() mutable {
            reportListing(controller, std::move(listed));
          });
          return;
        }
        std::vector<ContainerRead> read;
        for (const std::string& name : taken.names) read.push_back({name, storage.read(name)});
        postToMain([controller, read = std::move(read)]() mutable {
          reportContainers(controller, std::move(read));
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

void ShelfController::reportContainers(QPointer<ShelfController> controller,
                                       std::vector<ContainerRead> read) {
  if (!controller) return;
  ShelfController& self = *controller;
  self.relisting_ = false;
  if (!self.state_.quitting()) self.applyContainers(read);
  if (std::exchange(self.relistAgain_, false)) self.relistStore();
}

void ShelfController::applyContainers(const std::vector<ContainerRead>& read) {
  bool changed = false;
  for (const ContainerRead& container : read) {
    // A container that cannot be read now is still there: its tile stays,
    // and one that is not shown stays away, as a listing would leave it.
    if (!container.entry) continue;
    const std::string path = (storage_.directory() / container.name).native();
    const std::optional<std::size_t> shown = entries_.find(path);
    if (const std::optional<ShelfEntry>& entry = container.entry.value()) {
      if (!shown) {
        entries_.insertOrdered(*entry);
        changed = true;
      }
    } else if (shown && !transfers_.removing().contains(path)) {
      // What is being removed is the shelf's own business, and its report
      // brings the shelf up to date.
      entries_.erase(*shown);
      changed = true;
    }
  }
  if (!changed) return;
  render();
  position(true, false);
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
