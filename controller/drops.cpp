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

// A dropped URL that names no local file must never reach the store: an
// empty or relative path would be taken relative to the working folder.
std::optional<PlatformError> notALocalFile(const std::filesystem::path& source, const QUrl& url) {
  if (source.is_absolute()) return std::nullopt;
  const std::string text = url.toDisplayString().toStdString();
  return PlatformError{kPosixDomain, EINVAL, text,
                       "“" + text + "” is not a file on this computer."};
}

}  // namespace

// What a drop's job reports: the entries published since its last report,
// the dropped URLs that covers, and with the last report every failure line.
struct ShelfController::DropReport {
  std::vector<ShelfEntry> added;
  qint64 dropped = 0;
  QStringList failures;
};

bool ShelfController::accept(const QList<QUrl>& urls) {
  if (quitting_) return false;
  if (urls.isEmpty()) return false;
  if (closeJob_) closeJob_->cancel();
  pinned_ = true;
  dragOpen_ = false;
  position(true, false);
  pending_ += urls.size();
  render();

  struct Source {
    std::filesystem::path path;
    QString name;  // for the failure line
    std::optional<PlatformError> refused;
  };
  std::vector<Source> sources;
  sources.reserve(urls.size());
  for (const QUrl& url : urls) {
    std::filesystem::path path(QFile::encodeName(url.toLocalFile()).toStdString());
    auto refused = notALocalFile(path, url);
    QString name = refused ? url.fileName() : nameOf(path);
    sources.push_back({std::move(path), std::move(name), std::move(refused)});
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
