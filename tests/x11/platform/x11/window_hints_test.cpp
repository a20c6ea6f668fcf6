// The panel's window-manager hints, read back from a real X server and
// checked against what openbox does with them, and against a window
// manager that moves the panel off "all desktops" when it maps it.

#include <QDir>
#include <QFileInfo>
#include <QRegion>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <xcb/shape.h>

#include "platform/x11/x11_window_system.h"
#include "tests/x11/support/private_display.h"
#include "tests/x11/support/x11_client.h"

namespace tessel {
namespace {

using testing::runProgram;
using testing::spawnProgram;
using testing::spinFor;
using testing::spinUntil;
using testing::stopProgram;
using testing::X11Client;

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

bool contains(const std::vector<uint32_t>& v, uint32_t x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

class WindowHintsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    // openbox writes its state below HOME and the XDG folders.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    // openbox runs its start-up command once it manages windows.
    const QString ready = home.filePath("openbox-ready");
    openbox =
        spawnProgram({"openbox", "--sm-disable", "--startup", "touch " + ready.toStdString()});
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(ready); }, 10000))
        << "openbox did not start";

    other = x.makeFocusedWindow(900, 200, 300, 300);
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus);
    panel.setGeometry(1000, 300, 120, 200);
    windowSystem.applyPanelHints(panel);
    panel.show();
    ASSERT_TRUE(
        spinUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    spinFor(300);  // the window manager has dealt with it
    id = static_cast<xcb_window_t>(panel.winId());
  }
  void TearDown() override {
    panel.hide();
    stopProgram(openbox);
  }

  QPoint rootPosition() {
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> r(
        xcb_translate_coordinates_reply(
            x.connection(), xcb_translate_coordinates(x.connection(), id, x.root(), 0, 0), nullptr),
        &std::free);
    return r ? QPoint(r->dst_x, r->dst_y) : QPoint(-1, -1);
  }

  QTemporaryDir home;
  X11Client x;
  x11::WindowSystem windowSystem;
  pid_t openbox = -1;
  xcb_window_t other = 0;
  QWidget panel;
  xcb_window_t id = 0;
};

TEST_F(WindowHintsTest, PropertiesAreSet) {
  const auto states = x.property(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
  EXPECT_TRUE(contains(states, x.atom("_NET_WM_STATE_SKIP_TASKBAR")));
  EXPECT_TRUE(contains(states, x.atom("_NET_WM_STATE_SKIP_PAGER")));
  EXPECT_TRUE(contains(states, x.atom("_NET_WM_STATE_ABOVE")));
  EXPECT_EQ(x.property(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL),
            std::vector<uint32_t>{kAllDesktops});
  EXPECT_EQ(x.property(id, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM),
            std::vector<uint32_t>{x.atom("_NET_WM_WINDOW_TYPE_UTILITY")});
  const auto hints = x.property(id, "WM_HINTS", XCB_ATOM_WM_HINTS);
  ASSERT_GE(hints.size(), 2u);
  EXPECT_TRUE(hints[0] & 1) << "no input hint";
  EXPECT_EQ(hints[1], 0u) << "the panel asks for the focus";
}

TEST_F(WindowHintsTest, OpenboxLeavesItUndecoratedWhereItWasPut) {
  EXPECT_EQ(x.property(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL),
            (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(rootPosition(), QPoint(1000, 300));
  // The slide moves it step by step; each step lands exactly.
  for (int step : {990, 960, 905}) {
    panel.move(step, 300);
    ASSERT_TRUE(spinUntil([&] { return rootPosition() == QPoint(step, 300); }, 2000))
        << "at " << step;
  }
}

TEST_F(WindowHintsTest, ClickingItLeavesTheFocusWhereItWas) {
  ASSERT_EQ(x.focus(), other);
  ASSERT_EQ(runProgram({"xdotool", "mousemove", "1050", "350", "click", "1"}), 0);
  spinFor(300);
  EXPECT_EQ(x.focus(), other);
  EXPECT_NE(x.property(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW), std::vector<uint32_t>{id});
  EXPECT_FALSE(panel.isActiveWindow());
}

TEST_F(WindowHintsTest, StaysAboveAWindowRaisedOverIt) {
  // Ask the window manager to activate and raise the other window.
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = other;
  m.type = x.atom("_NET_ACTIVE_WINDOW");
  m.data.data32[0] = 2;  // from a pager: obeyed at once
  xcb_send_event(x.connection(), false, x.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  xcb_flush(x.connection());
  spinFor(300);
  const auto stacking = x.property(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
  const auto panelAt = std::find(stacking.begin(), stacking.end(), id);
  const auto otherAt = std::find(stacking.begin(), stacking.end(), other);
  ASSERT_NE(panelAt, stacking.end());
  ASSERT_NE(otherAt, stacking.end());
  EXPECT_GT(panelAt, otherAt) << "the panel is below the other window";
  EXPECT_EQ(x.property(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW),
            std::vector<uint32_t>{other});
}

// A window that openbox (or a taskbar) has minimised comes back where it
// was when the program brings it to the front.
TEST_F(WindowHintsTest, BringingAMinimisedWindowToTheFrontRestoresIt) {
  QWidget about;
  about.setWindowTitle(QStringLiteral("About"));
  about.setGeometry(200, 200, 280, 205);
  about.show();
  ASSERT_TRUE(spinUntil([&] { return about.windowHandle() && about.windowHandle()->isExposed(); }));
  spinFor(300);
  const auto w = static_cast<xcb_window_t>(about.winId());
  auto viewable = [&] {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
        xcb_get_window_attributes_reply(x.connection(),
                                        xcb_get_window_attributes(x.connection(), w), nullptr),
        &std::free);
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  };
  auto position = [&] {
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> r(
        xcb_translate_coordinates_reply(
            x.connection(), xcb_translate_coordinates(x.connection(), w, x.root(), 0, 0), nullptr),
        &std::free);
    return r ? QPoint(r->dst_x, r->dst_y) : QPoint(-1, -1);
  };
  const QPoint placed = position();

  // What a taskbar does (ICCCM): ask for the iconic state.
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = w;
  m.type = x.atom("WM_CHANGE_STATE");
  m.data.data32[0] = 3;  // IconicState
  xcb_send_event(x.connection(), false, x.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  xcb_flush(x.connection());
  ASSERT_TRUE(spinUntil([&] { return !viewable(); })) << "openbox did not minimise it";

  windowSystem.bringToFront(about);
  EXPECT_TRUE(spinUntil([&] { return viewable(); })) << "still minimised";
  // openbox animates the way back.
  EXPECT_TRUE(spinUntil([&] { return position() == placed; })) << "back elsewhere";
}

TEST_F(WindowHintsTest, BlurRegionIsSetAndRemoved) {
  const QRegion region = QRegion(0, 10, 50, 60) + QRegion(60, 0, 20, 20);
  windowSystem.setBlurBehind(panel, region);
  spinFor(50);
  const auto values = x.property(id, "_KDE_NET_WM_BLUR_BEHIND_REGION", XCB_ATOM_CARDINAL);
  ASSERT_EQ(values.size() % 4, 0u);
  ASSERT_FALSE(values.empty());
  QRegion read;
  for (std::size_t i = 0; i < values.size(); i += 4)
    read += QRect(values[i], values[i + 1], values[i + 2], values[i + 3]);
  EXPECT_EQ(read, region);

  windowSystem.setBlurBehind(panel, QRegion());
  spinFor(50);
  EXPECT_TRUE(x.property(id, "_KDE_NET_WM_BLUR_BEHIND_REGION", XCB_ATOM_CARDINAL).empty());
}

// Drag sources that keep their own picture of the windows (Chromium) learn
// of a shape only from ShapeNotify events, the input shape too: the input
// shape must be the panel's shape, set (with its event) at every change,
// not the default that silently grows with the window.
TEST_F(WindowHintsTest, TheInputShapeIsThePanelsShapeAndEachChangeIsAnnounced) {
  xcb_connection_t* c = x.connection();
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
  ASSERT_TRUE(shape && shape->present);
  xcb_shape_select_input(c, id, 1);
  xcb_flush(c);
  const auto inputRegion = [&] {
    QRegion region;
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_INPUT),
                                       nullptr),
        &std::free);
    if (!reply) return region;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int k = 0; k < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++k)
      region += QRect(rects[k].x, rects[k].y, rects[k].width, rects[k].height);
    return region;
  };
  // The input shapes announced since the last call, by their extents.
  const auto announced = [&] {
    std::vector<QRect> extents;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7f) == shape->first_event + XCB_SHAPE_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_shape_notify_event_t*>(event);
        if (notify->shape_kind == XCB_SHAPE_SK_INPUT && notify->affected_window == id)
          extents.emplace_back(notify->extents_x, notify->extents_y, notify->extents_width,
                               notify->extents_height);
      }
      std::free(event);
    }
    return extents;
  };

  const QRegion tab(100, 80, 20, 40);
  windowSystem.setPanelShape(panel, tab);
  ASSERT_TRUE(spinUntil([&] { return inputRegion() == tab; })) << "the tab's input shape";
  announced();

  // The card opens: the window grows, and its shape with it.
  panel.resize(300, 240);
  const QRegion card = QRegion(0, 0, 280, 240) + QRegion(280, 100, 20, 40);
  windowSystem.setPanelShape(panel, card);
  ASSERT_TRUE(spinUntil([&] { return inputRegion() == card; })) << "the card's input shape";
  std::vector<QRect> seen;
  ASSERT_TRUE(spinUntil([&] {
    for (const QRect& r : announced()) seen.push_back(r);
    return !seen.empty() && seen.back() == card.boundingRect();
  })) << "no ShapeNotify of the input shape told of the card";
}

// A window manager that does what xfwm4 does with the all-desktops value
// set before the map: it puts the window on one desktop of its own choice
// when it takes it on, and maps it only while that desktop is the current
// one. It answers _NET_WM_DESKTOP requests by writing the value asked for
// (mapping the window once it is on the current desktop), or, when it
// refuses, a desktop of its own again.
class StandInWindowManager {
 public:
  explicit StandInWindowManager(X11Client& x) : x_(x) {
    const uint32_t events =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const auto cookie =
        xcb_change_window_attributes_checked(x.connection(), x.root(), XCB_CW_EVENT_MASK, &events);
    if (xcb_generic_error_t* error = xcb_request_check(x.connection(), cookie)) {
      std::free(error);
      throw std::runtime_error("another window manager runs");
    }
    setRoot("_NET_NUMBER_OF_DESKTOPS", 4);
    switchTo(0);
  }

  // What it puts a window on at map time and in answer to a refused request.
  uint32_t ownChoice = 3;
  bool refuses = false;
  std::vector<uint32_t> requests;  // the desktops asked for, in order

  void pump() {
    xcb_connection_t* c = x_.connection();
    xcb_flush(c);
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> e(raw, &std::free);
      switch (e->response_type & 0x7f) {
        case XCB_MAP_REQUEST: {
          const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(raw)->window;
          setDesktop(w, ownChoice);
          if (ownChoice == current_) xcb_map_window(c, w);
          break;
        }
        case XCB_CONFIGURE_REQUEST: {
          const auto* r = reinterpret_cast<xcb_configure_request_event_t*>(raw);
          const uint32_t values[] = {uint32_t(r->x), uint32_t(r->y), r->width, r->height};
          xcb_configure_window(c, r->window,
                               XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                   XCB_CONFIG_WINDOW_HEIGHT,
                               values);
          break;
        }
        case XCB_CLIENT_MESSAGE: {
          const auto* m = reinterpret_cast<xcb_client_message_event_t*>(raw);
          if (m->type != x_.atom("_NET_WM_DESKTOP")) break;
          requests.push_back(m->data.data32[0]);
          const uint32_t desktop = refuses ? ownChoice : m->data.data32[0];
          setDesktop(m->window, desktop);
          if (desktop == kAllDesktops || desktop == current_) xcb_map_window(c, m->window);
          break;
        }
        default:
          break;
      }
    }
    xcb_flush(c);
  }

  void setDesktop(xcb_window_t w, uint32_t desktop) {
    xcb_change_property(x_.connection(), XCB_PROP_MODE_REPLACE, w, x_.atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &desktop);
    xcb_flush(x_.connection());
  }

  void switchTo(uint32_t desktop) {
    current_ = desktop;
    setRoot("_NET_CURRENT_DESKTOP", desktop);
  }

  void setRoot(const char* name, uint32_t value) {
    xcb_change_property(x_.connection(), XCB_PROP_MODE_REPLACE, x_.root(), x_.atom(name),
                        XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(x_.connection());
  }

 private:
  X11Client& x_;
  uint32_t current_ = 0;
};

class AllDesktopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus);
    panel.setGeometry(1000, 300, 120, 200);
    windowSystem.applyPanelHints(panel);
    id = static_cast<xcb_window_t>(panel.winId());
  }
  void TearDown() override { panel.hide(); }

  std::vector<uint32_t> desktop() { return x.property(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL); }
  bool viewable() {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
        xcb_get_window_attributes_reply(x.connection(),
                                        xcb_get_window_attributes(x.connection(), id), nullptr),
        &std::free);
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  // Spins Qt's loop and the stand-in's until the window's desktop is `value`.
  bool desktopBecomes(uint32_t value, int ms = 3000) {
    return spinUntil(
        [&] {
          wm.pump();
          return desktop() == std::vector<uint32_t>{value};
        },
        ms);
  }
  void run(int ms) {
    spinUntil(
        [&] {
          wm.pump();
          return false;
        },
        ms);
  }

  X11Client x;
  StandInWindowManager wm{x};
  x11::WindowSystem windowSystem;
  QWidget panel;
  xcb_window_t id = 0;
};

TEST_F(AllDesktopsTest, AWindowManagerThatMovesItAtMapIsAskedAgainAfterTheMap) {
  ASSERT_EQ(desktop(), std::vector<uint32_t>{kAllDesktops}) << "set before the map";
  panel.show();
  EXPECT_TRUE(desktopBecomes(kAllDesktops)) << "left on desktop " << wm.ownChoice;
  ASSERT_FALSE(wm.requests.empty());
  EXPECT_EQ(wm.requests.front(), kAllDesktops);
  EXPECT_TRUE(spinUntil([&] { return viewable(); })) << "never shown on the current desktop";

  // A manager that drops it when the desktop changes is asked again.
  const auto asked = wm.requests.size();
  wm.setDesktop(id, 1);
  wm.switchTo(1);
  EXPECT_TRUE(desktopBecomes(kAllDesktops)) << "left on desktop 1 after the switch";
  EXPECT_GT(wm.requests.size(), asked);

  // Hidden and shown again: the manager maps it anew, and it is asked again.
  panel.hide();
  run(200);
  wm.setDesktop(id, 2);
  panel.show();
  EXPECT_TRUE(desktopBecomes(kAllDesktops)) << "left on desktop 2 after showing it again";
}

TEST_F(AllDesktopsTest, AManagerThatRefusesIsNotAskedWithoutEnd) {
  wm.refuses = true;
  panel.show();
  run(600);
  EXPECT_EQ(desktop(), std::vector<uint32_t>{wm.ownChoice});
  const auto afterMap = wm.requests.size();
  EXPECT_GE(afterMap, 1u);
  EXPECT_LE(afterMap, 2u) << "asked again and again";

  wm.switchTo(2);
  run(600);
  EXPECT_GE(wm.requests.size(), afterMap + 1) << "not asked after the desktop changed";
  EXPECT_LE(wm.requests.size(), afterMap + 2) << "asked again and again";
}

}  // namespace
}  // namespace tessel
