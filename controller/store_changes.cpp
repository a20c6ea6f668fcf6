// The store is the truth while the shelf runs too: what another program
// deletes from it leaves the shelf, what it puts back shows.

#include <algorithm>
#include <set>
#include <string>
#include <vector>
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
// are read, so following one change costs the same on any shelf, and many
// names (a copy of thousands of items into the store) are read a part at a
// time: a name that comes again while its part is read stays to be read
// again, so the last reading of every name follows its last change. The
// whole store is listed only where the watch could not say what changed.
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
  if (storeChanges_.whole) {
    storeChanges_ = {};
    worker_.post([controller = QPointer<ShelfController>(this), storage = storage_] {
      Result<ShelfListing> listed = storage.list();
      postToMain([controller, listed = std::move(listed)]() mutable {
        reportListing(controller, std::move(listed));
      });
    });
    return;
  }
  // The first names, in order: the rest wait with what comes meanwhile.
  std::vector<std::string> taken;
  std::set<std::string>& names = storeChanges_.names;
  taken.reserve(std::min(names.size(), kNamesAtOnce));
  while (!names.empty() && taken.size() < kNamesAtOnce)
    taken.push_back(std::move(names.extract(names.begin()).value()));
  worker_.post(
      [controller = QPointer<ShelfController>(this), storage = storage_, taken = std::move(taken)] {
        std::vector<ContainerRead> read;
        read.reserve(taken.size());
        for (const std::string& name : taken) read.push_back({name, storage.read(name)});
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
  if (std::exchange(self.relistAgain_, false) || !self.storeChanges_.names.empty())
    self.relistStore();
}

void ShelfController::applyContainers(const std::vector<ContainerRead>& read) {
  // What came and what went, each gathered in the store's order (the names
  // are read in order), then changed in one walk of the list: a part of
  // thousands costs one move of the records, not one for each.
  ShelfEntries came(entries_.directory());
  std::vector<std::size_t> went;
  for (const ContainerRead& container : read) {
    // A container that cannot be read now is still there: its tile stays,
    // and one that is not shown stays away, as a listing would leave it.
    if (!container.entry) continue;
    const std::string path = (storage_.directory() / container.name).native();
    const std::optional<std::size_t> shown = entries_.find(path);
    if (const std::optional<ShelfEntry>& entry = container.entry.value()) {
      if (!shown) came.push_back(*entry);
    } else if (shown && !transfers_.removing().contains(path)) {
      // What is being removed is the shelf's own business, and its report
      // brings the shelf up to date.
      went.push_back(*shown);
    }
  }
  if (came.empty() && went.empty()) return;
  std::sort(went.begin(), went.end());
  entries_.erase(went);
  entries_.insertOrdered(came);
  renderAndRefit();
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
