#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tessel {

// Serves the event loop until `done` holds or `milliseconds` have passed.
template <class Predicate>
bool spinUntil(Predicate done, int milliseconds = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace tessel
