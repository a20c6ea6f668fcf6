#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/files/platform_error.h"
#include "transfer/shelf_export.h"

namespace tessel::testing {

// One receiver's request for a promised file, seen from the receiver's end.
// A held write stops in its completion, on the pool thread, so that the
// controller's `finished` cannot run until the test releases it.
class ExportProbe {
 public:
  explicit ExportProbe(bool held) : held_(held), gate_(release_.get_future().share()) {}
  ~ExportProbe() { release(); }

  void write(const ShelfExport& shelfExport, const std::filesystem::path& destination) {
    shelfExport.write(destination, [this, gate = gate_](std::optional<PlatformError> error) {
      {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
      }
      completed_ = true;
      if (held_) gate.wait_for(std::chrono::seconds(20));
    });
  }

  void release() {
    if (!released_.exchange(true)) release_.set_value();
  }
  bool completed() const { return completed_; }
  std::optional<PlatformError> error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  const bool held_;
  std::promise<void> release_;
  std::shared_future<void> gate_;
  std::atomic<bool> released_{false};
  std::atomic<bool> completed_{false};
  mutable std::mutex mutex_;
  std::optional<PlatformError> error_;
};

}  // namespace tessel::testing
