#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/quit_request.h"

namespace tessel {
namespace {

// Written by the signal handler, so a plain int set before the handler is.
volatile sig_atomic_t signalWriteEnd = -1;
// Every signal that asks the program to end: kill's default, Ctrl-C, and the
// hang-up of a terminal closed or a session ending.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous[std::size(kEndSignals)];

extern "C" void onTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds a request; losing this byte loses nothing.
  [[maybe_unused]] ssize_t written = ::write(signalWriteEnd, &byte, 1);
  errno = savedErrno;
}

bool makePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  return true;
}

}  // namespace

QuitRequests::QuitRequests(QObject* parent) : QObject(parent) {
  QGuiApplication::setQuitOnLastWindowClosed(false);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);

  if (!makePipe(pipe_)) return;  // without a pipe, signals keep their default effect
  signalWriteEnd = pipe_[1];
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitRequests::readSignals);

  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t k = 0; k < std::size(kEndSignals); ++k) {
    sigaction(kEndSignals[k], nullptr, &previous[k]);
    // Started under nohup: hang-ups were meant to pass this program by.
    if (kEndSignals[k] == SIGHUP && previous[k].sa_handler == SIG_IGN) continue;
    sigaction(kEndSignals[k], &action, nullptr);
  }
  installed_ = true;
}

QuitRequests::~QuitRequests() {
  if (installed_) {
    for (std::size_t k = 0; k < std::size(kEndSignals); ++k)
      sigaction(kEndSignals[k], &previous[k], nullptr);
    signalWriteEnd = -1;
  }
  delete notifier_;
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void QuitRequests::readSignals() {
  char buffer[64];
  bool any = false;
  while (::read(pipe_[0], buffer, sizeof buffer) > 0) any = true;
  // Several signals before the loop came round are one request.
  if (any) forward();
}

void QuitRequests::forward() {
  // With no handler installed, postQuitRequest() itself quits, which
  // comes back here as a Quit event: that one must go through.
  forwarding_ = true;
  postQuitRequest();
  forwarding_ = false;
}

bool QuitRequests::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !forwarding_) {
    forward();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tessel
