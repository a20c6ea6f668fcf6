#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "controller/shelf_controller.h"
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
  dragCloseTimer_.stop();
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
  // The shelf fills while the copying runs, yet every item reaches the disk
  // before it is listed: the sources go to the store in batches, each made
  // durable at once (one sync per batch, not per file). The first batch is
  // one item, so that it shows at once; later ones are sized to take about
  // a quarter of a second, so that a drop of thousands is drawn a few times
  // a second, not thousands of times. The failures come with the last.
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
    std::size_t batchSize = 1;
    std::size_t next = 0;
    while (next < sources.size()) {
      std::vector<const Source*> batch;
      std::vector<std::filesystem::path> taken;
      while (next < sources.size() && taken.size() < batchSize) {
        const Source& source = sources[next++];
        ++report.dropped;
        if (source.refused) {
          report.failures.push_back(failureLine(source.name, *source.refused));
          continue;
        }
        batch.push_back(&source);
        taken.push_back(source.path);
      }
      if (taken.empty()) continue;
      const Clock::time_point started = Clock::now();
      std::vector<Result<ShelfEntry>> inserted = storage.insert(taken);
      const auto took =
          std::max<Clock::duration>(Clock::now() - started, std::chrono::milliseconds(1));
      for (std::size_t k = 0; k < batch.size(); ++k) {
        if (inserted[k]) {
          report.added.push_back(std::move(inserted[k]).value());
        } else {
          report.failures.push_back(failureLine(batch[k]->name, inserted[k].error()));
        }
      }
      const Clock::time_point now = Clock::now();
      if (next < sources.size() && !report.added.empty() &&
          (!lastPosted || now - *lastPosted >= kReportInterval)) {
        lastPosted = now;
        post(DropReport{std::exchange(report.added, {}), std::exchange(report.dropped, 0), {}});
      }
      // The next batch as large as a quarter second allows at this pace, at
      // most twice this one (a first item can be quick to copy and the rest
      // slow).
      const double perItem = std::chrono::duration<double>(took).count() / double(taken.size());
      const auto fits = static_cast<std::size_t>(
          std::chrono::duration<double>(kReportInterval).count() / perItem);
      batchSize = std::clamp<std::size_t>(fits, 1, 2 * taken.size());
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
