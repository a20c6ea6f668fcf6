#include <QFile>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "controller/shelf_controller.h"
#include "platform/dispatch.h"

namespace tessel {
namespace {

// A path that names no file of its own must never reach the store: an
// empty or relative one would be taken relative to our working folder, and
// the system would read one with a NUL byte only up to it.
std::optional<PlatformError> notALocalFile(const std::filesystem::path& source) {
  const std::string& bytes = source.native();
  if (source.is_absolute() && bytes.find('\0') == std::string::npos) return std::nullopt;
  return PlatformError{errnoCode(EINVAL), bytes,
                       "“" + QFile::decodeName(QByteArray::fromStdString(bytes)).toStdString() +
                           "” is not a file on this computer."};
}

}  // namespace

bool ShelfController::accept(const std::vector<std::filesystem::path>& paths) {
  if (state_.quitting()) return false;
  if (paths.empty()) return false;

  std::vector<DropSource> sources;
  sources.reserve(paths.size());
  for (const std::filesystem::path& path : paths) {
    sources.push_back({path, alertNameOf(path), notALocalFile(path)});
  }

  // The job works on its own copies and only carries the controller back to
  // the main thread, where the report looks whether it still exists.
  worker_.post([controller = QPointer<ShelfController>(this), storage = storage_,
                sources = std::move(sources)] {
    copyDrop(
        sources,
        [&storage](const auto& batch, const std::function<bool()>& copyMore) {
          return storage.insert(batch, ShelfStorage::kDurability, copyMore);
        },
        std::chrono::steady_clock::now,
        [&controller](DropReport report) {
          postToMain([controller, report = std::move(report)]() mutable {
            reportDrop(controller, std::move(report));
          });
        });
  });
  // After the job is queued: opening the shelf may first make its card, and
  // the copy need not wait for that. Reports come through the main thread,
  // so none is taken before the pending count has risen.
  beginDrop(static_cast<qint64>(paths.size()));
  return true;
}

bool ShelfController::acceptContent(const DroppedContent& content) {
  if (state_.quitting()) return false;
  worker_.post([controller = QPointer<ShelfController>(this), storage = storage_, content] {
    DropReport report =
        storeContent(content, [&storage](const std::string& name, std::string_view bytes) {
          return storage.insertFile(name, bytes);
        });
    postToMain([controller, report = std::move(report)]() mutable {
      reportDrop(controller, std::move(report));
    });
  });
  beginDrop(1);  // as for files, after the job is queued
  return true;
}

void ShelfController::beginDrop(qint64 items) {
  dragCloseTimer_.stop();
  state_.dropAccepted();
  position(true, false);
  transfers_.addPending(items);
  render();
}

void ShelfController::reportDrop(QPointer<ShelfController> controller, DropReport report) {
  if (!controller) return;
  ShelfController& self = *controller;
  // Each where its stamp puts it: at the end, unless the clock went back.
  for (const ShelfEntry& entry : report.added) self.entries_.insertOrdered(entry);
  self.transfers_.finishPending(report.dropped);
  self.render();
  self.position(true, false);
  if (!report.failures.isEmpty()) {
    self.showAlert(QStringLiteral("Some items couldn’t be added."),
                   report.failures.join(QLatin1Char('\n')));
  }
  self.finishQuittingIfReady();
}

}  // namespace tessel
