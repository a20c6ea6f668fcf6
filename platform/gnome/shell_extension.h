#pragma once

// Tessel's end of the bus interface its GNOME Shell extension offers
// (org.tessel.Shell, /org/tessel/Shell, org.tessel.Shell1; the README has
// it whole). Calls go out without waiting; the extension's signals come
// back as Qt signals. Main thread only.

#include <QDBusMessage>
#include <QObject>
#include <QRect>
#include <QString>

namespace tessel::gnome {

class ShellExtension final : public QObject {
  Q_OBJECT

 public:
  explicit ShellExtension(QObject* parent = nullptr);
  ~ShellExtension() override;

  // This process is Tessel; its window with `title` is the panel (none
  // with an empty title: the extension then only carries the menu).
  void registerPanel(const QString& title);
  bool registered() const { return registered_; }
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

  bool registered_ = false;
};

}  // namespace tessel::gnome
