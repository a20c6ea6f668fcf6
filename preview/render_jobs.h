#pragma once

// What the viewers that show a renderer's pictures share (the image view and
// the PDF pages view): the threads that wait for their renderers, the hand-
// over of each result to the main thread, and the words for a failure.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "render/renderer.h"

namespace tessel::preview {

// The threads that wait for the views' renderers. Going, it has the
// renderers still running killed rather than waited for; its inbox takes
// their results to the main thread as long as the threads may post any.
class RenderPool : public QThreadPool {
 public:
  explicit RenderPool(QObject* parent);
  ~RenderPool() override;

  std::atomic<bool> stopping{false};
  QObject inbox;
};

// The application's pool, made on first use.
RenderPool& renderPool();

// Runs `job` on the pool and hands what it returns to `deliver` on the main
// thread, while `view` lives. `job` gets the stop its renderer obeys: the
// pool going, or `wanted` cleared (the view going).
template <class View, class Job, class Deliver>
void offMainThread(View* view, std::shared_ptr<std::atomic<bool>> wanted, Job job,
                   Deliver deliver) {
  RenderPool* pool = &renderPool();
  pool->start([pool, target = QPointer<View>(view), wanted = std::move(wanted),
               job = std::move(job), deliver = std::move(deliver)]() mutable {
    const render::Stop stop = [pool, &wanted] { return pool->stopping || !*wanted; };
    if (stop()) return;
    auto result = job(stop);
    if (stop()) return;
    QMetaObject::invokeMethod(
        &pool->inbox,
        [target, deliver = std::move(deliver), result = std::move(result)] {
          if (target) deliver(*target, result);
        },
        Qt::QueuedConnection);
  });
}

// Why `file` cannot be shown after its renderer ended with `outcome`, in the
// card's words; `unreadable` says what a file the renderer could not read
// is not ("because it isn’t …"). None when nothing is wrong with the file
// (no renderer here): the card then says only what it is.
std::optional<QString> reasonFor(const std::filesystem::path& file, render::Outcome outcome,
                                 std::error_code error, const char* unreadable);

}  // namespace tessel::preview
