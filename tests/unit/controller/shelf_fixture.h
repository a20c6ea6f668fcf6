#pragma once

// The controller with its real panel and view: reach into the handlers the
// views call, a slide clock the test moves by hand, and a record of every
// placement asked for.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QRect>
#include <QSettings>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "controller/motion.h"
#include "controller/shelf_controller.h"
#include "windows/tray_menu.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "tests/ui/panel_view/shelf_view_peer.h"
#include "tests/unit/controller/controller_fixture.h"
#include "tiles/entry_view.h"

namespace tessel {

// The handlers only the views and the slide's timer call.
class ShelfControllerTestPeer {
 public:
  explicit ShelfControllerTestPeer(ShelfController& controller) : c_(controller) {}

  // What the Escape hot key calls.
  void collapseShelf() { c_.collapseShelf(); }
  // One tick of the running slide's timer.
  void tickSlide() { c_.motion_->tick(); }
  void setClock(std::function<double()> clock) { c_.motion_->setClock(std::move(clock)); }
  const std::optional<Slide>& slide() const { return c_.motion_->slide(); }
  bool closeScheduled() const {
    auto* timer = c_.findChild<QTimer*>(QStringLiteral("dragClose"));
    return timer && timer->isActive();
  }

 private:
  ShelfController& c_;
};

}  // namespace tessel

namespace tessel::testing {

// The offscreen platform's one screen is 800 × 800, all of it work area.
inline const QRect kClosedFrame(774, 338, 26, 124);
inline const QRect kOpenFrame(628, 295, 172, 210);
inline const QPointF kOutside(100, 100);
inline const QPointF kInsideBoth(790, 400);  // inside the closed and the open frame

struct Placement {
  bool animated;
  bool openingForDrop;
  bool operator==(const Placement&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Placement& p) {
  return out << "{animated " << p.animated << ", forDrop " << p.openingForDrop << "}";
}

class ShelfTest : public ControllerTest {
 public:
  // The controller on the hand-moved clock, its placements recorded.
  ShelfController& shelf() {
    ShelfController& c = controller();
    if (!hooked_) {
      hooked_ = true;
      peer().setClock([this] { return now_; });
      QObject::connect(&c, &ShelfController::positioned, [this](bool animated, bool forDrop) {
        placements_.push_back({animated, forDrop});
      });
    }
    return c;
  }
  ShelfControllerTestPeer peer() { return ShelfControllerTestPeer(*controller_); }
  ShelfViewTestPeer view() { return ShelfViewTestPeer(shelf().shelf()); }

  // The program's launch, then a clean record.
  ShelfController& launch() {
    shelf().start();
    placements_.clear();
    return *controller_;
  }

  // Runs a slide under way to its end: its first tick fixes its start, the
  // next comes long after.
  void settle() {
    if (!shelf().isSliding()) return;
    peer().tickSlide();
    now_ += 10;
    peer().tickSlide();
    ASSERT_FALSE(shelf().isSliding());
  }

  QRect frame() { return shelf().panel().geometry(); }

  // A press on a tile that moves far enough to start a drag-out, which
  // ends at once on this platform.
  static void dragTile(EntryView& tile) {
    for (const auto& [type, at] : {std::pair{QEvent::MouseButtonPress, QPointF(20, 20)},
                                   std::pair{QEvent::MouseMove, QPointF(40, 20)}}) {
      QMouseEvent event(type, at, tile.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(&tile, &event);
    }
  }

  // The glass opacity the view was given, as its tab shows it where a
  // compositor runs (offscreen none does, and the glass is painted opaque).
  qreal glassOpacity() {
    shelf().shelf().setTranslucent(true);
    return view().tab()->glassOpacity();
  }

  // The reveal as the view shows it: the card, and the tab's fade.
  bool showsOpen() { return !view().card()->isHidden() && view().tab()->isHidden(); }
  bool showsClosed() {
    return view().card()->isHidden() && !view().tab()->isHidden() && view().tab()->alpha() == 1;
  }

  bool registered(HotKeyCode key) const { return hotKeys_.registrationOf(key).has_value(); }

  int activeTimers() {
    int active = 0;
    for (QTimer* timer : shelf().findChildren<QTimer*>()) active += timer->isActive() ? 1 : 0;
    return active;
  }

  // The preferences file as the program finds it at start.
  void storeSettings(const QByteArray& lines) {
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\n" + lines);
  }
  QString storedSetting(const QString& key) const {
    return QSettings(settingsPath(), QSettings::IniFormat).value(key).toString();
  }

  QAction* menuItem(const QString& title) {
    if (shelf().trayMenu()) {
      for (QAction* action : shelf().trayMenu()->actions()) {
        if (action->text() == title) return action;
      }
    }
    ADD_FAILURE() << "no menu item " << title.toStdString();
    return nullptr;
  }
  // The titles of the ticked items, in menu order.
  std::vector<std::string> ticked() {
    std::vector<std::string> titles;
    if (!shelf().trayMenu()) return titles;
    for (QAction* action : shelf().trayMenu()->actions()) {
      if (action->isChecked()) titles.push_back(action->text().toStdString());
    }
    return titles;
  }

  double now_ = 1000;
  std::vector<Placement> placements_;
  bool hooked_ = false;
};

}  // namespace tessel::testing
