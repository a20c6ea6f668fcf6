#include "controller/drop_copy.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/files/files.h"

namespace tessel {
namespace {

constexpr std::chrono::milliseconds kReportInterval{250};

}  // namespace

QString alertNameOf(const std::filesystem::path& path) {
  return QString::fromUtf8(files::lastPathComponent(path).native());
}

QString failureLine(const QString& name, const PlatformError& error) {
  return name + QStringLiteral(" — ") + QString::fromStdString(error.description);
}

void copyDrop(const std::vector<DropSource>& sources, const InsertBatch& insert,
              const SteadyNow& now, const std::function<void(DropReport)>& post) {
  using Clock = std::chrono::steady_clock;
  DropReport report;
  std::optional<Clock::time_point> lastPosted;
  std::size_t batchSize = 1;
  std::size_t next = 0;
  while (next < sources.size()) {
    std::vector<const DropSource*> batch;
    std::vector<std::filesystem::path> taken;
    while (next < sources.size() && taken.size() < batchSize) {
      const DropSource& source = sources[next++];
      ++report.dropped;
      if (source.refused) {
        report.failures.push_back(failureLine(source.name, *source.refused));
        continue;
      }
      batch.push_back(&source);
      taken.push_back(source.path);
    }
    if (taken.empty()) continue;
    const Clock::time_point started = now();
    std::vector<Result<ShelfEntry>> inserted = insert(taken);
    const Clock::time_point finished = now();
    const auto took = std::max<Clock::duration>(finished - started, std::chrono::milliseconds(1));
    for (std::size_t k = 0; k < batch.size(); ++k) {
      if (inserted[k]) {
        report.added.push_back(std::move(inserted[k]).value());
      } else {
        report.failures.push_back(failureLine(batch[k]->name, inserted[k].error()));
      }
    }
    if (next < sources.size() && !report.added.empty() &&
        (!lastPosted || finished - *lastPosted >= kReportInterval)) {
      lastPosted = finished;
      post(DropReport{std::exchange(report.added, {}), std::exchange(report.dropped, 0), {}});
    }
    const double perItem = std::chrono::duration<double>(took).count() / double(taken.size());
    const auto fits =
        static_cast<std::size_t>(std::chrono::duration<double>(kReportInterval).count() / perItem);
    batchSize = std::clamp<std::size_t>(fits, 1, 2 * taken.size());
  }
  post(std::move(report));
}

DropReport storeContent(const DroppedContent& content, const InsertFile& insert) {
  DropReport report;
  report.dropped = 1;
  const std::optional<ContentFile> file = contentFile(content);
  if (!file) {
    report.failures.push_back(failureLine(
        QStringLiteral("What was dropped"),
        PlatformError{errnoCode(EINVAL), {}, "Tessel can’t keep this kind of content."}));
    return report;
  }
  Result<ShelfEntry> added = insert(file->name, file->bytes);
  if (added) {
    report.added.push_back(std::move(added).value());
  } else {
    report.failures.push_back(failureLine(QString::fromStdString(file->name), added.error()));
  }
  return report;
}

}  // namespace tessel
