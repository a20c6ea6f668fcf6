/*
 * Wraps xcb requests as blocking calls that give plain results. Reads wait for a reply and turn a
 * failure into an empty string or no window, while writes go through succeeded(), which waits for
 * the server's verdict. To answer a selection request, write the property first and send the
 * notify after it, since the requestor reads on that event.
 */
#include "platform/x11/xcb_io.h"

#include <cstring>

namespace tessel::xds {
namespace {

// A round trip that also consumes the request's error, if any.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
  return !error;
}

}  // namespace

bool isOwnResource(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  // The bits outside the mask identify the client: with base 0x04400000 and mask 0x001fffff,
  // 0x04400007 is ours and 0x04600007 is not.
  return window != XCB_WINDOW_NONE &&
         (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
  const auto cookie = xcb_get_selection_owner(connection, selection);
  XcbReply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(connection, cookie, nullptr));
  return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

std::string readProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                         std::size_t maxBytes) {
  // The server counts in 4-byte units, so the limit rounds up: 5 bytes ask for 2 units, and up to
  // 8 bytes may arrive before the resize below cuts them to 5.
  const auto longs = static_cast<uint32_t>((maxBytes + 3) / 4);
  const auto cookie =
      xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
  // A failed request, an absent property and another format all give the same empty string as a
  // property with no bytes.
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return {};
  const int length = xcb_get_property_value_length(reply.get());
  std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    static_cast<std::size_t>(length));
  if (value.size() > maxBytes) value.resize(maxBytes);
  return value;
}

bool writeProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                   xcb_atom_t type, std::string_view bytes) {
  return succeeded(connection, xcb_change_property_checked(
                                   connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                                   static_cast<uint32_t>(bytes.size()), bytes.data()));
}

bool writeAtoms(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                const std::vector<xcb_atom_t>& atoms) {
  // At format 32 the length counts atoms, not bytes.
  return succeeded(connection,
                   xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, property,
                                               XCB_ATOM_ATOM, 32,
                                               static_cast<uint32_t>(atoms.size()), atoms.data()));
}

bool deleteProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  return succeeded(connection, xcb_delete_property_checked(connection, window, property));
}

bool sendSelectionNotify(xcb_connection_t* connection, xcb_window_t requestor, xcb_atom_t selection,
                         xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time) {
  // xcb_send_event copies 32 bytes, the wire size of every core event, which
  // is more than the struct holds.
  char buffer[32] = {};
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = time;
  notify.requestor = requestor;
  notify.selection = selection;
  notify.target = target;
  notify.property = property;
  static_assert(sizeof notify <= sizeof buffer);
  std::memcpy(buffer, &notify, sizeof notify);
  // With an empty event mask the server sends the event to the client that created the requestor
  // window. A property of XCB_ATOM_NONE tells it the conversion was refused.
  return succeeded(connection, xcb_send_event_checked(connection, 0, requestor,
                                                      XCB_EVENT_MASK_NO_EVENT, buffer));
}

}  // namespace tessel::xds
