#include "platform/x11/x11_compositor.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "platform/x11/qt_xcb.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_window_system.h"

namespace tessel::x11 {
namespace {

// The screen Qt opened: the one $DISPLAY names, as xcb_connect reads it.
int displayScreen() {
  char* host = nullptr;
  int display = 0;
  int screen = 0;
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
  std::free(host);
  return screen;
}

xcb_atom_t selectionAtom(xcb_connection_t* c, int screen) {
  return internAtom(c, ("_NET_WM_CM_S" + std::to_string(screen)).c_str());
}

bool hasOwner(xcb_connection_t* c, xcb_atom_t selection) {
  if (selection == XCB_ATOM_NONE) return false;
  Reply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  return reply && reply->owner != XCB_WINDOW_NONE;
}

}  // namespace

bool compositorRunning() {
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return false;
  return hasOwner(c, selectionAtom(c, displayScreen()));
}

// The owner's changes arrive as XFixes selection events on a connection of
// our own: selecting them on Qt's would replace Qt's own selection of them.
struct CompositorWatch::Selection {
  std::unique_ptr<Connection> connection;
  xcb_atom_t atom = XCB_ATOM_NONE;
  uint8_t notifyEvent = 0;
};

CompositorWatch::CompositorWatch() {
  if (!qtXcbConnection()) return;  // no display: no compositor to follow

  // Screens coming and going may mean another display setup; cheap to ask.
  connect(qApp, &QGuiApplication::screenAdded, this, &CompositorWatch::recheck);
  connect(qApp, &QGuiApplication::screenRemoved, this, &CompositorWatch::recheck);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, &CompositorWatch::recheck);

  auto selection = std::make_unique<Selection>();
  selection->connection = Connection::open();
  if (selection->connection) {
    xcb_connection_t* c = selection->connection->get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
      // XFixes answers nothing else before a client has told its version.
      Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
          c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
          nullptr));
      selection->atom = selectionAtom(c, displayScreen());
      if (version && selection->atom != XCB_ATOM_NONE) {
        selection->notifyEvent = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        xcb_xfixes_select_selection_input(
            c, selection->connection->root(), selection->atom,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        selection->connection->onEvent = [this,
                                          s = selection.get()](const xcb_generic_event_t& event) {
          if ((event.response_type & 0x7f) != s->notifyEvent) return;
          const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
          if (notify.selection != s->atom) return;
          // A destroyed owner or a closed client leaves the selection unowned.
          set(notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
              notify.owner != XCB_WINDOW_NONE);
        };
        // Asked on the same connection after the selection, so that no
        // change can fall between the answer and the first event.
        set(hasOwner(c, selection->atom));
        selection_ = std::move(selection);
        return;
      }
    }
  }
  // Without XFixes only the screen changes are followed.
  set(compositorRunning());
}

CompositorWatch::~CompositorWatch() = default;

void CompositorWatch::recheck() {
  set(compositorRunning());
}

std::unique_ptr<tessel::CompositorWatch> WindowSystem::watchCompositor() {
  return std::make_unique<CompositorWatch>();
}

}  // namespace tessel::x11
