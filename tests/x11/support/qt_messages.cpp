/*
 * Echoes Qt's messages to stderr and keeps those above debug and info level in a list behind a
 * mutex, as Qt may call the handler from any thread; taking the list empties it.
 */
#include "qt_messages.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>

namespace tessel::testing_x11 {
namespace {

QMutex mutex;
QStringList warnings;

void handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  std::fprintf(stderr, "%s\n", qPrintable(text));
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  QMutexLocker lock(&mutex);
  warnings.append(text);
}

}  // namespace

void recordQtMessages() {
  qInstallMessageHandler(handler);
}

QStringList takeQtWarnings() {
  QMutexLocker lock(&mutex);
  QStringList taken;
  taken.swap(warnings);
  return taken;
}

}  // namespace tessel::testing_x11
