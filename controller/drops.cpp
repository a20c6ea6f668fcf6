#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "controller/shelf_controller.h"
#include "platform/delayed_job.h"
#include "platform/dispatch.h"
#include "platform/files/files.h"

namespace tessel {
namespace {

QString nameOf(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(files::lastPathComponent(path).native()));
}

QString failureLine(const QString& name, const PlatformError& error) {
  return name + QStringLiteral(" — ") + QString::fromStdString(error.description);
}

// A path that names no file of its own must never reach the store: an
// empty or relative one would be taken relative to our working folder, and
// the system would read one with a NUL byte only up to it.
std::optional<PlatformError> notALocalFile(const std::filesystem::path& source) {
  const std::string& bytes = source.native();
  if (source.is_absolute() && bytes.find('\0') == std::string::npos) return std::nullopt;
  return PlatformError{kPosixDomain, EINVAL, bytes,
                       "“" + QFile::decodeName(QByteArray::fromStdString(bytes)).toStdString() +
                           "” is not a file on this computer."};
}

}  // namespace

bool ShelfController::accept(const std::vector<std::filesystem::path>& paths) {
  if (state_.quitting()) return false;
  if (paths.empty()) return false;
  if (closeJob_) closeJob_->cancel();
  state_.dropAccepted();
  position(true, false);
  transfers_.addPending(static_cast<qint64>(paths.size()));
  render();

  struct Source {
    std::filesystem::path path;
    QString name;  // for the failure line
    std::optional<PlatformError> refused;
  };
  std::vector<Source> sources;
  sources.reserve(paths.size());
  for (const std::filesystem::path& path : paths) {
    sources.push_back({path, nameOf(path), notALocalFile(path)});
  }

  // The job works on its own copies and only carries the controller back to
  // the main thread, where the report looks whether it still exists.
  // The shelf fills while the copying runs: the first item is reported as
  // soon as it is in the store, the next ones together a few times a second
  // (a drop of thousands must not redraw the shelf thousands of times), the
  // failures with the last.
  worker_.post([controller = QPointer<ShelfController>(this), storage = storage_,
                sources = std::move(sources)] {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kReportInterval{250};
    const auto post = [&controller](DropReport report) {
      postToMain([controller, report = std::move(report)]() mutable {
        reportDrop(controller, std::move(report));
      });
    };
    DropReport report;
    std::optional<Clock::time_point> lastPosted;
    for (const Source& source : sources) {
      ++report.dropped;
      if (source.refused) {
        report.failures.push_back(failureLine(source.name, *source.refused));
        continue;
      }
      Result<ShelfEntry> inserted = storage.insert(source.path);
      if (!inserted) {
        report.failures.push_back(failureLine(source.name, inserted.error()));
        continue;
      }
      report.added.push_back(std::move(inserted).value());
      const Clock::time_point now = Clock::now();
      if (&source != &sources.back() && (!lastPosted || now - *lastPosted >= kReportInterval)) {
        lastPosted = now;
        DropReport step{std::exchange(report.added, {}), std::exchange(report.dropped, 0), {}};
        post(std::move(step));
      }
    }
    post(std::move(report));
  });
  return true;
}

void ShelfController::reportDrop(QPointer<ShelfController> controller, DropReport report) {
  if (!controller) return;
  ShelfController& self = *controller;
  self.entries_.insert(self.entries_.end(), std::make_move_iterator(report.added.begin()),
                       std::make_move_iterator(report.added.end()));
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
