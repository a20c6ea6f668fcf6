#pragma once

// The panel's frame as the window manager leaves it. Some managers change a
// window they map: i3 floats it at a minimum width of its own (75 px, most
// of it off the screen), awesome places it by its rules at the top left and
// frames it with a border. Each honours a later request, so the panel asks
// again, a few times at most, whenever the frame it got is not the one it
// asked for, and asks for no border with it.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace tessel::x11 {

class PanelPlacement final : public QObject {
  Q_OBJECT

 public:
  explicit PanelPlacement(QObject* parent = nullptr) : QObject(parent) {}

  void place(QWidget& window, const QRect& frame);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void insist();
  void clearBorder();

  QPointer<QWidget> window_;
  QRect wanted_;
  int requestsLeft_ = 0;
  bool insisting_ = false;
};

}  // namespace tessel::x11
