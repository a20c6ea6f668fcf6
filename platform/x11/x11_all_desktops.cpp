#include "platform/x11/x11_all_desktops.h"

#include <QEvent>
#include <QWidget>

#include "platform/x11/qt_xcb.h"
#include "platform/x11/x11_connection.h"

namespace tessel::x11 {
namespace {

constexpr int kAsksPerChange = 2;
constexpr const char* kKeeperName = "tessel-all-desktops";

}  // namespace

void sendToWindowManager(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type,
                         std::vector<uint32_t> data) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = w;
  m.type = type;
  data.resize(5);
  for (int i = 0; i < 5; ++i) m.data.data32[i] = data[i];
  xcb_send_event(c, false, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
}

void AllDesktopsKeeper::keep(QWidget& window) {
  if (window.findChild<AllDesktopsKeeper*>(kKeeperName, Qt::FindDirectChildrenOnly)) return;
  xcb_connection_t* qt = qtXcbConnection();
  if (!qt) return;
  const auto w = static_cast<xcb_window_t>(window.winId());
  // A round trip on Qt's connection: the window exists on the server before
  // another connection names it.
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
  auto connection = Connection::open();
  if (!connection) return;
  new AllDesktopsKeeper(window, std::move(connection), w);
}

AllDesktopsKeeper::AllDesktopsKeeper(QWidget& window, std::unique_ptr<Connection> connection,
                                     xcb_window_t w)
    : QObject(&window), connection_(std::move(connection)), window_(w) {
  setObjectName(kKeeperName);
  xcb_connection_t* c = connection_->get();
  desktop_ = internAtom(c, "_NET_WM_DESKTOP");
  currentDesktop_ = internAtom(c, "_NET_CURRENT_DESKTOP");
  numberOfDesktops_ = internAtom(c, "_NET_NUMBER_OF_DESKTOPS");
  const uint32_t windowEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &windowEvents);
  const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, connection_->root(), XCB_CW_EVENT_MASK, &rootEvents);
  connection_->onEvent = [this](const xcb_generic_event_t& e) { handleEvent(e); };
  window.installEventFilter(this);
  // Already shown: the window manager has had its say.
  if (window.isVisible()) shown();
  connection_->flush();
}

// Shown, the window manager takes the window on. It may never map it, if
// it has put it on a desktop that is not the current one (xfwm4 does), so
// what it writes to the window's desktop is looked at from here on.
void AllDesktopsKeeper::shown() {
  shown_ = true;
  asksLeft_ = kAsksPerChange;
  askIfMoved();
}

bool AllDesktopsKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent()) {
    if (event->type() == QEvent::Show) shown();
    if (event->type() == QEvent::Hide) shown_ = false;
  }
  return false;
}

AllDesktopsKeeper::~AllDesktopsKeeper() = default;

void AllDesktopsKeeper::handleEvent(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7f) {
    case XCB_MAP_NOTIFY:
      // Asked even when the property reads "all": a window manager may
      // rewrite it only after the map.
      if (reinterpret_cast<const xcb_map_notify_event_t&>(event).window == window_) ask();
      break;
    case XCB_PROPERTY_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (e.window == window_ && e.atom == desktop_) {
        askIfMoved();
      } else if (e.window == connection_->root() &&
                 (e.atom == currentDesktop_ || e.atom == numberOfDesktops_)) {
        asksLeft_ = kAsksPerChange;
        askIfMoved();
      }
      break;
    }
    default:
      break;
  }
}

bool AllDesktopsKeeper::onAllDesktops() const {
  xcb_connection_t* c = connection_->get();
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, false, window_, desktop_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
    return false;
  }
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == kAllDesktops;
}

void AllDesktopsKeeper::askIfMoved() {
  if (!shown_ || asksLeft_ <= 0 || onAllDesktops()) return;
  ask();
}

void AllDesktopsKeeper::ask() {
  if (asksLeft_ <= 0) return;
  --asksLeft_;
  // Source indication 1: an application's own request.
  sendToWindowManager(connection_->get(), window_, desktop_, {kAllDesktops, 1});
  connection_->flush();
}

}  // namespace tessel::x11
