/*
 * Turns a drop into calls on a store and reports of the outcome, knowing both only through the
 * callbacks passed in. For paths, a loop picks a batch, has it inserted, matches the results back
 * to their sources and posts what has piled up. One report object gathers entries, counts and
 * failure lines across the batches; dropped content takes a single insert and returns its report
 * instead.
 */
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
    std::vector<std::size_t> batch;  // indexes into sources
    std::vector<std::filesystem::path> taken;
    // Refused sources take no place in the batch, so `batch` can skip indexes: with source 1
    // refused, a batch of two holds 0 and 2.
    for (std::size_t i = next; i < sources.size() && taken.size() < batchSize; ++i) {
      if (sources[i].refused) continue;
      batch.push_back(i);
      taken.push_back(sources[i].path);
    }
    // Refused sources up to the end of the batch never reach the store.
    const std::size_t batchEnd = batch.empty() ? sources.size() : batch.back() + 1;
    // Where this round ends, exclusive. If `batch` is 2, 4, 5 and two results come back, it
    // becomes 5, so source 5 opens the next round.
    std::size_t covered = batchEnd;
    std::vector<Result<ShelfEntry>> inserted;
    if (!taken.empty()) {
      const Clock::time_point started = now();
      inserted = insert(taken, [&] { return now() - started < kReportInterval; });
      // What the store left alone goes in the next batch.
      if (inserted.size() < taken.size()) covered = batch[inserted.size()];
    }
    // In the sources' order: the batch's sources are the ones not refused.
    std::size_t k = 0;
    // `k` moves only past sources that were not refused, which keeps `inserted[k]` paired with
    // source `i`.
    for (std::size_t i = next; i < covered; ++i) {
      ++report.dropped;
      if (sources[i].refused) {
        report.failures.push_back(failureLine(sources[i].name, *sources[i].refused));
        continue;
      }
      if (inserted[k]) {
        report.added.push_back(std::move(inserted[k]).value());
      } else {
        report.failures.push_back(failureLine(sources[i].name, inserted[k].error()));
      }
      ++k;
    }
    next = covered;
    const Clock::time_point finished = now();
    // The last batch is left to the final post. Failure lines stay in `report` here, while added
    // and dropped restart, so no source is counted twice.
    if (next < sources.size() && !report.added.empty() &&
        (!lastPosted || finished - *lastPosted >= kReportInterval)) {
      lastPosted = finished;
      post(DropReport{std::exchange(report.added, {}), std::exchange(report.dropped, 0), {}});
    }
    batchSize = std::max(kMostInBatch, 4 * std::max<std::size_t>(inserted.size(), 1));
  }
  // Runs even with no sources or nothing added, so the receiver gets a closing report.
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
