#include "transfer/shelf_export.h"

#include <QThreadPool>
#include <memory>
#include <mutex>

#include "platform/dispatch.h"
#include "platform/files/files.h"
#include "store/shelf_storage.h"
#include "thumbnails/file_icons.h"

namespace tessel {
namespace {

constexpr const char* kGenericData = "application/octet-stream";

}  // namespace

ShelfExport::ShelfExport(ShelfStorage storage, ShelfEntry entry, Begin begin, Finished finished)
    : storage_(std::move(storage)),
      entry_(std::move(entry)),
      begin_(std::move(begin)),
      finished_(std::move(finished)) {}

FilePromise ShelfExport::provider() const {
  const QMimeType type = fileType(entry_.file(), TypeFrom::nameAndContent);
  // Every regular file type inherits application/octet-stream; folders and
  // special files (inode/*) do not, and are promised as generic data.
  const bool isData =
      type.isValid() && !type.name().startsWith("inode/") && type.inherits(kGenericData);
  return FilePromise{isData ? type.name() : QString::fromLatin1(kGenericData),
                     files::lastPathComponent(entry_.file())};
}

QThreadPool& ShelfExport::queue() {
  static QThreadPool pool;
  static const bool named = [] {
    pool.setObjectName(QStringLiteral("Tessel transfers"));
    return true;
  }();
  (void)named;
  return pool;
}

namespace {

// Hands a job to a pool thread through a mutex of our own. QThreadPool's
// hand-off happens behind locks inside Qt that ThreadSanitizer cannot see;
// this one it can, so what the job reads is known to be written first.
class PoolJob {
 public:
  explicit PoolJob(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
  }
  void run() {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      job = std::move(job_);
    }
    job();
  }

 private:
  std::mutex mutex_;
  std::function<void()> job_;
};

}  // namespace

void ShelfExport::write(std::filesystem::path destination, Completion completion) const {
  // The job keeps its own copies: the export may be let go of while it runs.
  auto job = std::make_shared<PoolJob>([storage = storage_, entry = entry_, begin = begin_,
                                        finished = finished_, destination = std::move(destination),
                                        completion = std::move(completion)] {
    bool allowed = false;
    runOnMainBlocking([&] { allowed = begin && begin(); });
    if (!allowed) {
      if (completion) completion(files::userCancelledError());
      return;
    }
    const Status copied = storage.copyForExport(entry.file(), destination);
    const std::optional<PlatformError> outcome =
        copied ? std::nullopt : std::optional<PlatformError>(copied.error());
    if (completion) completion(outcome);
    if (finished) postToMain([finished, outcome] { finished(outcome); });
  });
  queue().start([job] { job->run(); });
}

}  // namespace tessel
