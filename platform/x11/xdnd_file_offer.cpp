#include "platform/x11/xdnd_file_offer.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/uri/uri_list.h"
#include "platform/x11/xcb_io.h"

namespace tessel::x11 {
namespace {

constexpr const char* kUriList = "text/uri-list";

// The programs that take a file promise from a drag (X Direct Save, or KDE's
// extract-to call), each measured with a drag that offered only the promise:
// Thunar 4.18, pcmanfm 1.3, pcmanfm-qt 1.2, Caja 1.26, Nemo 5.6, xfdesktop
// 4.18 and Dolphin 22.12. Offered the file too, Thunar, pcmanfm, Caja and
// xfdesktop copy it instead. Matched against either half of WM_CLASS.
constexpr std::array<std::string_view, 7> kPromiseTakers = {
    "thunar", "pcmanfm", "pcmanfm-qt", "caja", "nemo", "xfdesktop", "dolphin"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// WM_CLASS is "instance\0class\0".
bool namesAPromiseTaker(std::string_view wmClass) {
  while (!wmClass.empty()) {
    const std::size_t end = wmClass.find('\0');
    const std::string_view name = wmClass.substr(0, end);
    for (std::string_view taker : kPromiseTakers) {
      if (equalsIgnoringCase(name, taker)) return true;
    }
    if (end == std::string_view::npos) break;
    wmClass.remove_prefix(end + 1);
  }
  return false;
}

// Other programs' windows may go at any moment: their errors are taken
// here, never left for Qt to print.
template <class T, class Cookie, class ReplyFn>
xcb::Reply<T> replyOrNothing(xcb_connection_t* connection, Cookie cookie, ReplyFn replyFn) {
  xcb_generic_error_t* error = nullptr;
  xcb::Reply<T> reply(replyFn(connection, cookie, &error));
  std::free(error);
  return reply;
}

xcb::Reply<xcb_get_property_reply_t> property(xcb_connection_t* connection, xcb_window_t window,
                                              xcb_atom_t property, uint32_t longs) {
  return replyOrNothing<xcb_get_property_reply_t>(
      connection,
      xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs),
      xcb_get_property_reply);
}

bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name) {
  const auto reply = property(connection, window, name, 1);
  return reply && reply->type != XCB_ATOM_NONE;
}

std::string wmClassOf(xcb_connection_t* connection, xcb_window_t window) {
  const auto reply = property(connection, window, XCB_ATOM_WM_CLASS, 128);
  if (!reply || reply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

}  // namespace

XdndFileOffer* XdndFileOffer::forApplication() {
  static QPointer<XdndFileOffer> instance;
  if (instance) return instance;
  auto* app = qGuiApp;
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  instance = new XdndFileOffer(x11->connection(), app);
  app->installNativeEventFilter(instance);
  return instance;
}

XdndFileOffer::XdndFileOffer(xcb_connection_t* connection, QObject* parent)
    : QObject(parent),
      connection_(connection),
      xdndSelection_(xcb::internAtom(connection, "XdndSelection")),
      xdndAware_(xcb::internAtom(connection, "XdndAware")),
      xdndTypeList_(xcb::internAtom(connection, "XdndTypeList")),
      xdndFinished_(xcb::internAtom(connection, "XdndFinished")),
      uriListType_(xcb::internAtom(connection, kUriList)),
      targets_(xcb::internAtom(connection, "TARGETS")),
      qtTargets_{xcb::internAtom(connection, "MULTIPLE"),
                 xcb::internAtom(connection, "TIMESTAMP")} {
  if (const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection, &xcb_input_id);
      xinput && xinput->present) {
    xinputOpcode_ = xinput->major_opcode;
  }
}

XdndFileOffer::~XdndFileOffer() = default;

void XdndFileOffer::offer(QMimeData& data, const std::string& path,
                          std::vector<std::string> promiseFormats) {
  Offer next;
  next.serial = nextSerial_++;
  next.uriList = xds::uriListOf(path);
  next.everything.push_back(uriListType_);
  for (const std::string& format : promiseFormats) {
    const xcb_atom_t atom = xcb::internAtom(connection_, format);
    next.promise.push_back(atom);
    next.everything.push_back(atom);
  }
  next.promiseOnly = next.promise;
  // Without a promise there is nothing to hold back from anyone.
  if (next.promiseOnly.empty()) next.promiseOnly = next.everything;
  // Qt lists this format (with the two it derives from it) in XdndTypeList,
  // which it then writes because the drag has more than three types.
  data.setData(kUriList, QByteArray::fromStdString(next.uriList));
  offer_ = std::move(next);
}

void XdndFileOffer::addFileFormat(const std::string& format, std::string bytes) {
  if (!offer_ || !offer_->dragging) return;
  const xcb_atom_t atom = xcb::internAtom(connection_, format);
  for (auto& [known, data] : offer_->added) {
    if (known == atom) {
      data = std::move(bytes);
      return;
    }
  }
  offer_->added.emplace_back(atom, std::move(bytes));
  // First: GTK's receivers, sandboxed or not, prefer it to the URI.
  offer_->everything.insert(offer_->everything.begin(), atom);
  if (offer_->promise.empty()) offer_->promiseOnly = offer_->everything;
}

void XdndFileOffer::dragEnded(bool dropped) {
  if (!offer_) return;
  if (!dropped) {
    offer_.reset();
    return;
  }
  offer_->dragging = false;
  const std::uint64_t serial = offer_->serial;
  QTimer::singleShot(kDropWaitSeconds * 1000, this, [this, serial] {
    if (offer_ && offer_->serial == serial) offer_.reset();
  });
}

bool XdndFileOffer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!offer_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7f) {
    case XCB_MOTION_NOTIFY: {
      const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      pointerAt(motion->root_x, motion->root_y);
      return false;
    }
    case XCB_GE_GENERIC: {
      const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
      if (xinputOpcode_ == 0 || generic->extension != xinputOpcode_ ||
          generic->event_type != XCB_INPUT_MOTION) {
        return false;
      }
      const auto* motion = reinterpret_cast<const xcb_input_motion_event_t*>(event);
      pointerAt(motion->root_x >> 16, motion->root_y >> 16);
      return false;
    }
    case XCB_SELECTION_REQUEST:
      return serve(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
    case XCB_CLIENT_MESSAGE:
      return finished(*reinterpret_cast<const xcb_client_message_event_t*>(event));
    default:
      return false;
  }
}

void XdndFileOffer::pointerAt(int x, int y) {
  if (!offer_->dragging) return;
  const xcb_window_t target = awareWindowAt(x, y);
  if (target == offer_->target) return;
  offer_->target = target;
  if (target == XCB_WINDOW_NONE) return;
  if (offer_->source == XCB_WINDOW_NONE) {
    const xcb_window_t owner = xds::selectionOwner(connection_, xdndSelection_);
    if (!xds::isOwnResource(connection_, owner)) return;
    offer_->source = owner;
  }
  const std::vector<xcb_atom_t>& types =
      takesPromises(target) ? offer_->promiseOnly : offer_->everything;
  // Sent before Qt handles this motion and sends XdndEnter on the same
  // connection, so the receiver reads this list.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, offer_->source, xdndTypeList_,
                      XCB_ATOM_ATOM, 32, static_cast<uint32_t>(types.size()), types.data());
}

xcb_window_t XdndFileOffer::awareWindowAt(int x, int y) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  xcb_window_t window = topLevelAt(root, x, y);
  // Down from there through the windows under the point, as Qt looks for
  // its target.
  for (int depth = 0; depth < 32 && window != XCB_WINDOW_NONE; ++depth) {
    if (hasProperty(connection_, window, xdndAware_)) return window;
    const auto reply = replyOrNothing<xcb_translate_coordinates_reply_t>(
        connection_,
        xcb_translate_coordinates(connection_, root, window, static_cast<int16_t>(x),
                                  static_cast<int16_t>(y)),
        xcb_translate_coordinates_reply);
    window = reply ? reply->child : xcb_window_t{XCB_WINDOW_NONE};
  }
  return XCB_WINDOW_NONE;
}

xcb_window_t XdndFileOffer::topLevelAt(xcb_window_t root, int x, int y) {
  // The topmost window at the point that is not ours: the drag image lies
  // under the pointer all the time (and the server's own lookup does not
  // pass through it), and over our own windows Qt sends no XdndEnter.
  const auto tree = replyOrNothing<xcb_query_tree_reply_t>(
      connection_, xcb_query_tree(connection_, root), xcb_query_tree_reply);
  if (!tree) return XCB_WINDOW_NONE;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // Every question first, then the answers: two round trips, not one per window.
  std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<std::size_t>(count));
  std::vector<xcb_get_geometry_cookie_t> geometries(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    attributes[static_cast<std::size_t>(i)] = xcb_get_window_attributes(connection_, children[i]);
    geometries[static_cast<std::size_t>(i)] = xcb_get_geometry(connection_, children[i]);
  }
  xcb_window_t found = XCB_WINDOW_NONE;
  for (int i = 0; i < count; ++i) {  // bottom to top: the last match wins
    const auto attribute = replyOrNothing<xcb_get_window_attributes_reply_t>(
        connection_, attributes[static_cast<std::size_t>(i)], xcb_get_window_attributes_reply);
    const auto geometry = replyOrNothing<xcb_get_geometry_reply_t>(
        connection_, geometries[static_cast<std::size_t>(i)], xcb_get_geometry_reply);
    if (!attribute || !geometry || attribute->map_state != XCB_MAP_STATE_VIEWABLE ||
        attribute->_class == XCB_WINDOW_CLASS_INPUT_ONLY ||
        xds::isOwnResource(connection_, children[i])) {
      continue;
    }
    const int border = geometry->border_width;
    if (x >= geometry->x && y >= geometry->y && x < geometry->x + geometry->width + 2 * border &&
        y < geometry->y + geometry->height + 2 * border) {
      found = children[i];
    }
  }
  return found;
}

bool XdndFileOffer::takesPromises(xcb_window_t window) {
  // WM_CLASS is on the client's top-level window, where toolkits put
  // XdndAware too; a child that is aware on its own is looked at upwards.
  for (int depth = 0; depth < 16 && window != XCB_WINDOW_NONE; ++depth) {
    const std::string wmClass = wmClassOf(connection_, window);
    if (!wmClass.empty()) return namesAPromiseTaker(wmClass);
    const auto tree = replyOrNothing<xcb_query_tree_reply_t>(
        connection_, xcb_query_tree(connection_, window), xcb_query_tree_reply);
    if (!tree || tree->parent == tree->root) return false;
    window = tree->parent;
  }
  return false;
}

bool XdndFileOffer::serve(const xcb_selection_request_event_t& request) {
  if (request.selection != xdndSelection_) return false;
  if (offer_->source == XCB_WINDOW_NONE && xds::isOwnResource(connection_, request.owner)) {
    offer_->source = request.owner;
  }
  if (request.owner != offer_->source) return false;
  // The promise's formats are answered by their transports (X Direct Save
  // by its own filter, KDE's through Qt), the selection's own questions but
  // TARGETS by Qt.
  const auto& promise = offer_->promise;
  if (std::find(promise.begin(), promise.end(), request.target) != promise.end() ||
      std::find(qtTargets_.begin(), qtTargets_.end(), request.target) != qtTargets_.end()) {
    return false;
  }
  // Obsolete clients name no property; ICCCM says to use the target then.
  xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
  if (request.target == targets_) {
    // What this receiver was offered in XdndTypeList, and TARGETS itself.
    const bool promiseTaker = offer_->target != XCB_WINDOW_NONE && takesPromises(offer_->target);
    std::vector<xcb_atom_t> targets{targets_};
    const std::vector<xcb_atom_t>& types = promiseTaker ? offer_->promiseOnly : offer_->everything;
    targets.insert(targets.end(), types.begin(), types.end());
    if (!xds::writeAtoms(connection_, request.requestor, property, targets)) return true;
  } else if (request.target == uriListType_) {
    if (!xds::writeProperty(connection_, request.requestor, property, uriListType_,
                            offer_->uriList)) {
      return true;  // the requestor is gone
    }
  } else if (const auto added =
                 std::find_if(offer_->added.begin(), offer_->added.end(),
                              [&](const auto& format) { return format.first == request.target; });
             added != offer_->added.end()) {
    if (!xds::writeProperty(connection_, request.requestor, property, request.target,
                            added->second)) {
      return true;
    }
  } else {
    // Anything else (GTK 4 asks for its portal's format first) is refused
    // here, with the target it asked for: Qt's refusal names no target,
    // and GTK 4 then waits for ever instead of trying text/uri-list next.
    property = XCB_ATOM_NONE;
  }
  xds::sendSelectionNotify(connection_, request.requestor, request.selection, request.target,
                           property, request.time);
  return true;  // answered here, whatever the request's time
}

bool XdndFileOffer::finished(const xcb_client_message_event_t& message) {
  if (message.type != xdndFinished_ || message.window != offer_->source || offer_->dragging) {
    return false;
  }
  // Qt ends its drop on the first; some receivers (Mousepad, GIMP) send a
  // second, which Qt would report as a warning.
  return offer_->finishedSeen++ > 0;
}

}  // namespace tessel::x11
