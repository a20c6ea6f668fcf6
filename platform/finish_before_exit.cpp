#include "platform/finish_before_exit.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace tessel {
namespace {

std::mutex& armedMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Leaked on purpose: exit() may run after every other static is gone.
std::function<void()>& armed() {
  static auto* finish = new std::function<void()>;
  return *finish;
}

// Read by whichever thread Qt warns on.
std::atomic<QtMessageHandler> previousHandler{nullptr};

// Held while `finish` runs: Qt may end the process from two threads at once
// (its Wayland plugin's reader and the main thread each warn, then exit),
// and the second way out must wait for the first one's finish, not pass it.
std::recursive_mutex& finishingMutex() {
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}

void finishNow() {
  std::lock_guard finishing(finishingMutex());
  std::function<void()> finish;
  {
    std::lock_guard lock(armedMutex());
    finish = std::exchange(armed(), nullptr);
  }
  if (finish) finish();
}

extern "C" void finishAtExit() {
  finishNow();
}

// Qt's plugins say why before they end the process. The Wayland one then
// calls _exit, which runs no exit handlers: this is the last moment the
// program has. The X11 one calls exit(), whose handlers destroy the statics
// made after ours (Qt's MIME database, which thumbnails still use) before
// ours could wait: the wait comes here, while all is still standing.
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt hands back its own default handler when none was installed.
  if (const QtMessageHandler previous = previousHandler.load()) previous(type, context, message);
  if (type == QtWarningMsg && (message.startsWith(QLatin1String("The Wayland connection ")) ||
                               message.startsWith(QLatin1String("The X11 connection broke"))))
    finishNow();
}

}  // namespace

FinishBeforeExit::FinishBeforeExit(std::function<void()> finish) {
  {
    std::lock_guard lock(armedMutex());
    armed() = std::move(finish);
  }
  // Each time, so that it runs before the statics made until now go.
  std::atexit(finishAtExit);
  previousHandler = qInstallMessageHandler(watchMessages);
}

FinishBeforeExit::~FinishBeforeExit() {
  qInstallMessageHandler(previousHandler.exchange(nullptr));
  std::lock_guard lock(armedMutex());
  armed() = nullptr;
}

}  // namespace tessel
