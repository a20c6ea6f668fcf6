#pragma once

// The work in flight: copies into the store not yet reported, containers
// being deleted, containers being copied out. The controller asks here
// whether a removal or an export may start, and whether quitting may end.
// Plain bookkeeping: the jobs themselves run on the worker queue and the
// export pool.

#include <QtGlobal>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "platform/files/platform_error.h"
#include "store/shelf_entry.h"

namespace tessel {

// What a deletion reports.
struct RemovalReport {
  ShelfEntry entry;
  std::optional<PlatformError> error;
};

class Transfers {
 public:
  qint64 pending() const { return pending_; }
  const std::set<std::filesystem::path>& removing() const { return removing_; }
  const std::set<std::filesystem::path>& exporting() const { return exporting_; }

  // Whether anything is still copying or deleting: quitting waits for it.
  bool inFlight() const { return pending_ != 0 || !removing_.empty() || !exporting_.empty(); }

  void addPending(qint64 count) { pending_ += count; }
  void finishPending(qint64 count) { pending_ -= count; }

  // Removal and export of one item never overlap, and neither runs twice;
  // a request that comes at the wrong moment is refused, not deferred.
  bool beginRemoval(const std::filesystem::path& container);
  void finishRemoval(const std::filesystem::path& container) { removing_.erase(container); }
  bool beginExport(const std::filesystem::path& container);
  void finishExport(const std::filesystem::path& container) { exporting_.erase(container); }

 private:
  qint64 pending_ = 0;
  std::set<std::filesystem::path> removing_;
  std::set<std::filesystem::path> exporting_;
};

}  // namespace tessel
