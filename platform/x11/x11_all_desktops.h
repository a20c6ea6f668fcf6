#pragma once

// Keeping a window on every desktop. Setting _NET_WM_DESKTOP to "all"
// before the window is mapped is what EWMH asks for, but some window
// managers (xfwm4) overwrite it when they take the window on and put it on
// one desktop only; a request sent after that is honoured. So the request
// is sent whenever the shown window is found on one desktop (as the window
// manager takes it on, after a change of the desktops) and once it is
// mapped.

#include <QObject>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

class QWidget;

namespace tessel::x11 {

class Connection;

inline constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

// Asks the window manager by a client message to the root window, as EWMH
// wants for a window that is already mapped.
void sendToWindowManager(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type,
                         std::vector<uint32_t> data);

// Watches one window on a private connection: its mapping and its desktop,
// and the root window's current and number of desktops; and the widget's
// showing and hiding. Lives as a child of the widget; one per widget
// (keep() makes it once).
class AllDesktopsKeeper final : public QObject {
  Q_OBJECT

 public:
  static void keep(QWidget& window);
  ~AllDesktopsKeeper() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AllDesktopsKeeper(QWidget& window, std::unique_ptr<Connection> connection, xcb_window_t w);
  void handleEvent(const xcb_generic_event_t& event);
  void shown();
  bool onAllDesktops() const;
  void ask();
  void askIfMoved();

  std::unique_ptr<Connection> connection_;
  xcb_window_t window_;
  xcb_atom_t desktop_;
  xcb_atom_t currentDesktop_;
  xcb_atom_t numberOfDesktops_;
  bool shown_ = false;
  // Requests left until the window is shown again or the desktops change: a
  // window manager
  // that answers each request by moving the window again is not asked
  // forever.
  int asksLeft_ = 0;
};

}  // namespace tessel::x11
