#pragma once

// Tessel's end of the bus interface its GNOME Shell extension offers
// (org.tessel.Shell, /org/tessel/Shell, org.tessel.Shell1; the README has
// it whole). Calls go out without waiting; the extension's signals come
// back as Qt signals. The extension may come and go while Tessel runs (the
// user turns it off and on, the Shell restarts on X11): while it is away
// nothing is sent, and when it is back, Tessel registers again and restates
// what it asked for last (the watch, the keys, the menu). Main thread only.

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QRect>
#include <QString>
#include <optional>

namespace tessel::gnome {

class ShellExtension final : public QObject {
  Q_OBJECT

 public:
  // `present`: whether the extension runs now, as asked before Qt started.
  explicit ShellExtension(bool present, QObject* parent = nullptr);
  ~ShellExtension() override;

  // This process is Tessel; its window with `title` is the panel (none
  // with an empty title: the extension then only carries the menu).
  void registerPanel(const QString& title);
  bool registered() const { return title_.has_value(); }
  // Whether the extension is on the bus now.
  bool present() const { return present_; }
  // Clicks outside the panel reported (pointer()) while true.
  void watchPointer(bool watching);
  // Escape and Ctrl+Q grabbed for Tessel (key()) while true.
  void grabKeys(bool grabbed);
  // The top-bar menu: [{id, label, checked?, separator?, items?}] as JSON.
  void setMenu(const QByteArray& json);
  // Asks for the primary monitor's work area, which comes as
  // workAreaChanged().
  void askWorkArea();

 signals:
  // kind: leftDown, leftUp, rightDown, rightUp; global logical coordinates;
  // the Shell's event time in milliseconds.
  void pointer(const QString& kind, double x, double y, uint time);
  void key(const QString& name);  // "Escape" or "Control+Q"
  void menuActivated(const QString& id);
  void workAreaChanged(const QRect& area);

 private slots:
  void onPointer(const QString& kind, double x, double y, uint time);
  void onKey(const QString& name);
  void onMenuActivated(const QString& id);
  void onWorkAreaChanged(const QDBusMessage& message);

 private:
  void call(const char* method, const QVariant& argument);
  void appeared();
  void vanished();

  QDBusServiceWatcher watcher_;
  bool present_;
  std::optional<QString> title_;  // once registered
  bool watching_ = false;
  bool grabbed_ = false;
  QByteArray menu_;
};

}  // namespace tessel::gnome
