#pragma once

// The copy of one drop into the store, as the worker queue runs it. The
// shelf fills while the copying runs, yet every item reaches the disk before
// it is listed: the sources go to the store in batches, each made durable at
// once (one sync per batch, not per file). The first batch is one item, so
// that it shows at once; later ones hold what can be copied in about a
// quarter of a second, so that a drop of thousands is drawn a few times a
// second, not thousands of times, and costs a few syncs, not dozens.

#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/platform_error.h"
#include "platform/files/result.h"
#include "store/dropped_content.h"
#include "store/shelf_entry.h"

namespace tessel {

// For an alert only: the item's name as text (a name that is not UTF-8
// shows with U+FFFD, while the path itself goes on as bytes).
QString alertNameOf(const std::filesystem::path& path);

// One line of an alert that lists failures: the item's name, a dash, what
// went wrong.
QString failureLine(const QString& name, const PlatformError& error);

// One dropped path, checked on the main thread before the copy.
struct DropSource {
  std::filesystem::path path;
  QString name;                          // for its failure line
  std::optional<PlatformError> refused;  // never goes to the store
};

// What a drop's copy reports to the main thread: the entries published
// since its last report, the dropped sources that covers, and with the last
// report every failure line.
struct DropReport {
  std::vector<ShelfEntry> added;
  qint64 dropped = 0;    // the sources this report accounts for
  QStringList failures;  // one line per source that was not added
};

// The store's part: copies a batch of sources, in order, asking `copyMore`
// before each one after the first; one result per source copied, none for
// those from its first refusal on (ShelfStorage::insert).
using InsertBatch = std::function<std::vector<Result<ShelfEntry>>(
    const std::vector<std::filesystem::path>&, const std::function<bool()>& copyMore)>;
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// Copies `sources` with `insert`, in their order, and hands each report to
// `post`. After a batch that added something a report goes when a quarter
// second has passed since the last one (the first goes at once); the last
// report comes after the last batch, with every failure. The first batch is
// one source; each later one goes on while a quarter second has not passed
// since it began (by the clock, not by a guess from the last one's pace: a
// first item can be quick to copy and the rest slow), over at most
// kMostInBatch sources or four times the last batch, whichever is more.
// Every source is counted in exactly one report.
inline constexpr std::size_t kMostInBatch = 8192;
void copyDrop(const std::vector<DropSource>& sources, const InsertBatch& insert,
              const SteadyNow& now, const std::function<void(DropReport)>& post);

// The store's part for content: makes a new item of one file.
using InsertFile =
    std::function<Result<ShelfEntry>(const std::string& name, std::string_view bytes)>;

// Stores dropped or pasted content as one new item, the file contentFile()
// makes of it, with `insert`. The report counts one dropped source: the
// entry, or the failure line (content that cannot be stored is one too).
DropReport storeContent(const DroppedContent& content, const InsertFile& insert);

}  // namespace tessel
