#pragma once

// The controller with its real panel and view: a slide clock the test moves
// by hand, a record of every placement asked for, and what the user sees of
// the shelf.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <string>
#include <vector>

#include "tests/ui/panel_view/shelf_view_peer.h"
#include "tests/unit/controller/controller_fixture.h"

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
      motion().setClock([this] { return now_; });
      QObject::connect(&c, &ShelfController::positioned, [this](bool animated, bool forDrop) {
        placements_.push_back({animated, forDrop});
      });
    }
    return c;
  }
  void dropController() {
    ControllerTest::dropController();
    hooked_ = false;
    placements_.clear();
  }
  ShelfViewTestPeer view() { return ShelfViewTestPeer(shelfView()); }

  // The program's launch and the store's listing it starts, then a clean
  // record.
  ShelfController& launch() {
    shelf();
    ControllerTest::launch();
    placements_.clear();
    return *controller_;
  }

  // Runs a slide under way to its end: its first tick fixes its start, the
  // next comes long after.
  void settle() {
    if (!motion().isSliding()) return;
    motion().tick();
    now_ += 10;
    motion().tick();
    ASSERT_FALSE(motion().isSliding());
  }
  bool isSliding() { return motion().isSliding(); }

  QRect frame() { return panel().geometry(); }

  // The screen's geometry changed, as Qt reports it.
  static void screensChanged() {
    QScreen* screen = QGuiApplication::primaryScreen();
    emit screen->geometryChanged(screen->geometry());
  }

  // A click outside the shelf, as the global monitor hears it.
  void clickOutside(QPointF at = kOutside) {
    pressOutside(at);
    releaseOutside(at);
  }

  // The delayed close after a file drag left is under way.
  bool closeScheduled() {
    auto* timer = controller().findChild<QTimer*>(QStringLiteral("dragClose"));
    return timer && timer->isActive();
  }

  // The glass opacity the view was given, as its tab shows it where a
  // compositor runs (offscreen none does, and the glass is painted opaque).
  qreal glassOpacity() {
    shelfView().setTranslucent(true);
    return view().tab()->glassOpacity();
  }

  // The reveal as the view shows it: the card, and the tab's fade.
  bool showsOpen() { return !view().card()->isHidden() && view().tab()->isHidden(); }
  bool showsClosed() {
    return view().card()->isHidden() && !view().tab()->isHidden() && view().tab()->alpha() == 1;
  }

  // The controller's timers but the store watch's, which settles after
  // any change to the store folder, the shelf's own adds among them.
  int activeTimers() {
    int active = 0;
    for (QTimer* timer : shelf().findChildren<QTimer*>())
      active += timer->isActive() && timer->objectName() != QStringLiteral("storeSettle") ? 1 : 0;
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
    for (QAction* action : trayMenu().actions()) {
      if (action->text() == title) return action;
    }
    ADD_FAILURE() << "no menu item " << title.toStdString();
    return nullptr;
  }
  // The titles of the ticked items, in menu order.
  std::vector<std::string> ticked() {
    std::vector<std::string> titles;
    for (QAction* action : trayMenu().actions()) {
      if (action->isChecked()) titles.push_back(action->text().toStdString());
    }
    return titles;
  }

  double now_ = 1000;
  std::vector<Placement> placements_;
  bool hooked_ = false;
};

}  // namespace tessel::testing
