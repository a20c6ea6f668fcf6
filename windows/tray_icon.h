#pragma once

// The tray icon and its menu. A left or right click on the icon opens the
// menu where the pointer is, or where the tray host said it was clicked when
// the pointer cannot be seen there. It also knows what the controller needs
// to tell a click on the icon from a click outside the shelf: where the icon
// is (a StatusNotifierItem host does not say), and whether a host's own menu
// holds the pointer.

#include <QIcon>
#include <QObject>
#include <QPointF>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessel {

class StatusNotifierHostWatch;
class TrayMenu;
class WindowSystem;

// The icon shown in the tray, at the sizes trays ask for.
QIcon trayIconImage();

// Where a menu of `size` opens from the point `at` a tray host gave, on a
// screen whose usable part is `screen`. A point near an edge is taken for an
// icon in the middle of a panel along that edge (hosts give the click's
// point or the icon's middle): the menu opens clear of the band between the
// edge and the point's mirror image, so over neither the panel nor the
// icon. Elsewhere it opens below and to the right of the point where there
// is room, else above it or to its left; always on the screen.
QPoint trayMenuPosition(QPoint at, QSize size, const QRect& screen);

// Which of the two points to open the menu from: the host's, unless the
// pointer (found after the click) is far from it. Waybar passes a point in
// its own widget's coordinates, far from the icon; Plasma passes where its
// popups go, by the icon, and better than the pointer on the icon itself.
QPoint trayMenuAnchor(QPoint hostPoint, std::optional<QPoint> pointer);

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // The menu offers `opacityOptions`. `trayAvailable` says whether some tray
  // shows the icon. The window system must outlive this object.
  TrayIcon(WindowSystem& windowSystem, const std::vector<int>& opacityOptions,
           std::function<bool()> trayAvailable, QObject* parent = nullptr);
  ~TrayIcon() override;

  TrayMenu& menu() const { return *menu_; }

  // Puts the icon in the tray, and starts hearing where hosts say it was
  // clicked.
  void show();

  // Whether `point` (screen coordinates) is on the icon; never where the
  // host does not say where the icon is.
  bool contains(const QPointF& point) const;
  // The icon shows, but where is unknown (StatusNotifierItem): a click
  // outside the shelf may have been on it, which the host reports only
  // after the click, over D-Bus.
  bool placeUnknown() const;

  // For a press the controller hears outside its own windows: whether it is
  // the one a tray host's open menu takes (the next after the menu opened),
  // a choice or the click that dismisses the menu, never a click outside
  // the shelf. Asking forgets the host's menu.
  bool takeHostMenuPress();
  // A press on one of the program's own windows: no host's menu holds the
  // pointer.
  void forgetHostMenu() { hostMenuOpen_ = false; }

 signals:
  // The icon was clicked, its menu opened or a choice made from it: the
  // click seen outside the shelf just now was on the icon.
  void used();

 private:
  void makeIcon();
  void popUpFrom(QPoint at);
  void activated(QSystemTrayIcon::ActivationReason reason);
  void menuAboutToShow();

  WindowSystem& windowSystem_;
  std::function<bool()> trayAvailable_;
  // Without a parent: a tray menu is a window of its own.
  std::unique_ptr<TrayMenu> menu_;
  // A child; made once a tray can show it (see StatusNotifierHostWatch).
  QSystemTrayIcon* icon_ = nullptr;
  StatusNotifierHostWatch* hostWatch_ = nullptr;  // a child, while waiting for a host
  // A tray host's own menu (StatusNotifierItem) is open: it holds the
  // pointer, so the next press outside is its own.
  bool hostMenuOpen_ = false;
  bool poppingUp_ = false;  // our own popup of the menu is opening
};

}  // namespace tessel
