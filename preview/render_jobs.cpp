/*
 * Supplies the pool on which jobs wait for renderer processes, and turns a finished renderer's
 * outcome into the sentence the card shows.
 */
#include "preview/render_jobs.h"

#include <QCoreApplication>

#include "platform/files/files_detail.h"
#include "preview/viewers.h"

namespace tessel::preview {

RenderPool::RenderPool(QObject* parent) : QThreadPool(parent) {
  // At most two jobs wait on renderers at once; further ones queue.
  setMaxThreadCount(2);
  setObjectName(QStringLiteral("Tessel previews"));
}

RenderPool::~RenderPool() {
  // Set first, so that running jobs see their stop turn true; the wait must end before the members
  // go, since jobs still use `stopping` and `inbox`.
  stopping = true;
  clear();
  waitForDone();
}

RenderPool& renderPool() {
  // Goes null when the application deletes the pool. The first call belongs on the main thread,
  // where `inbox` then lives.
  static QPointer<RenderPool> pool;
  if (!pool) pool = new RenderPool(QCoreApplication::instance());
  return *pool;
}

std::optional<QString> reasonFor(const fs::path& file, render::Outcome outcome,
                                 std::error_code error, const char* unreadable) {
  const auto because = [&](const QString& why) {
    return QString::fromStdString(
        previewError(file, TesselErrc::unreadableContent, why).description);
  };
  switch (outcome) {
    // Only this case uses `error`.
    case render::Outcome::cannotOpen:
      return QString::fromStdString(
          files::detail::posixError(error.value(), files::detail::Operation::kOpen, file)
              .description);
    case render::Outcome::unreadable:
    case render::Outcome::unrecognized:
      return because(QString::fromUtf8(unreadable));
    case render::Outcome::passwordProtected:
      return because(QStringLiteral("because it is protected by a password."));
    case render::Outcome::unsupportedSecurity:
      return because(QStringLiteral("because its protection isn’t supported."));
    // Covers the deadline and the processor-time limit alike.
    case render::Outcome::tooSlow:
      return because(QStringLiteral("because reading it took too long."));
    case render::Outcome::unavailable:
      return std::nullopt;
    case render::Outcome::done:
    case render::Outcome::failed:
    case render::Outcome::stopped:
      break;
  }
  return because(QStringLiteral("because it couldn’t be read."));
}

}  // namespace tessel::preview
