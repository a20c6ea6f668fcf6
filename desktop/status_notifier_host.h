#pragma once

// Whether a StatusNotifierItem host runs, and when one comes. Qt's tray
// icon looks for a host once, when it is made, and falls back to X11's tray
// for good when there is none; on Wayland that fallback can show nothing
// (and complains of a signal only Qt's xcb platform has). So there the icon
// is made only once a host has come: a watcher
// (org.kde.StatusNotifierWatcher) that says a host is registered. Qt's icon
// itself registers again with a watcher that restarts. Main thread only.

#include <QObject>

class QDBusServiceWatcher;

namespace tessel {

class StatusNotifierHostWatch : public QObject {
  Q_OBJECT

 public:
  explicit StatusNotifierHostWatch(QObject* parent = nullptr);

  // Asks the watcher now (a short round trip on the session bus).
  bool hostRegistered() const;

 signals:
  // A watcher came, or one said a host registered: worth asking again.
  void mayHaveHost();

 public slots:
  void hostRegisteredSignal();

 private:
  QDBusServiceWatcher* watcher_;
};

}  // namespace tessel
