#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "controller/shelf_controller.h"
#include "platform/delayed_job.h"
#include "platform/dispatch.h"
#include "platform/files/files.h"

namespace tessel {
namespace {

// For the alert only: a name that is not UTF-8 shows with U+FFFD, while
// the path itself goes on as bytes.
QString nameOf(const std::filesystem::path& path) {
  return QString::fromUtf8(files::lastPathComponent(path).native());
}

QString failureLine(const QString& name, const PlatformError& error) {
  return name + QStringLiteral(" — ") + QString::fromStdString(error.description);
}

// A path that is not absolute must never reach the store: it would be taken
// relative to the working folder.
std::optional<PlatformError> notALocalFile(const std::filesystem::path& source) {
  if (source.is_absolute()) return std::nullopt;
  const std::string text = source.native();
  return PlatformError{kPosixDomain, EINVAL, text,
                       "“" + text + "” is not a file on this computer."};
}

}  // namespace

struct ShelfController::DropReport {
  std::vector<ShelfEntry> added;
  qint64 dropped = 0;
  QStringList failures;
};

bool ShelfController::accept(const std::vector<std::filesystem::path>& paths) {
  if (quitting_) return false;
  if (paths.empty()) return false;
  if (closeJob_) closeJob_->cancel();
  pinned_ = true;
  dragOpen_ = false;
  position(true, false);
  pending_ += static_cast<qint64>(paths.size());
  render();

  struct Source {
    std::filesystem::path path;
    QString name;  // for the failure line
    std::optional<PlatformError> refused;
  };
  std::vector<Source> sources;
  sources.reserve(paths.size());
  for (const std::filesystem::path& path : paths)
    sources.push_back({path, nameOf(path), notALocalFile(path)});

  // The job works on its own copies and only carries the controller back to
  // the main thread, where the report looks whether it still exists.
  worker_.post([controller = QPointer<ShelfController>(this), storage = storage_,
                sources = std::move(sources)] {
    DropReport report;
    report.dropped = static_cast<qint64>(sources.size());
    // One batch, so that the whole drop is made durable at once.
    std::vector<std::filesystem::path> taken;
    for (const Source& source : sources) {
      if (!source.refused) taken.push_back(source.path);
    }
    std::vector<Result<ShelfEntry>> inserted = storage.insert(taken);
    auto next = inserted.begin();
    for (const Source& source : sources) {
      if (source.refused) {
        report.failures.push_back(failureLine(source.name, *source.refused));
      } else if (Result<ShelfEntry>& result = *next++; result) {
        report.added.push_back(std::move(result).value());
      } else {
        report.failures.push_back(failureLine(source.name, result.error()));
      }
    }
    postToMain([controller, report = std::move(report)]() mutable {
      reportDrop(controller, std::move(report));
    });
  });
  return true;
}

void ShelfController::reportDrop(QPointer<ShelfController> controller, DropReport report) {
  if (!controller) return;
  ShelfController& self = *controller;
  self.entries_.insert(self.entries_.end(), std::make_move_iterator(report.added.begin()),
                       std::make_move_iterator(report.added.end()));
  self.pending_ -= report.dropped;
  self.render();
  self.position(true, false);
  if (!report.failures.isEmpty()) {
    self.showAlert(QStringLiteral("Some items couldn’t be added."),
                   report.failures.join(QLatin1Char('\n')));
  }
  self.finishQuittingIfReady();
}

}  // namespace tessel
