/*
 * Plays the receiving end of an XDND drag: it opens its own X connection and window, answers the
 * source's messages on a background thread and records what it was offered and given. run() feeds
 * client messages to handle(), which notes the types on enter, accepts each position and, on the
 * drop, requests the data in the way takes_ selects. During a drop, a nested wait loop reads the
 * connection in place of run(). Results reach the calling thread through strings guarded by
 * mutex_, and finished_ is set after they are stored.
 */
#include "xdnd_receiver.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/x11/xcb_util.h"

namespace tessel::testing_x11 {

using xcb::Reply;

// If the connection fails, the constructor returns with no window and no thread, so callers check
// connected() first. The thread starts last, once the window and its properties exist.
XdndReceiver::XdndReceiver(const char* display, int x, int y, int size, std::string uri,
                           std::string wmClass, Takes takes)
    : uri_(std::move(uri)), takes_(takes) {
  connection_ = xcb_connect(display, nullptr);
  if (!connected()) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  window_ = xcb_generate_id(connection_);
  // The values must follow the order of the mask bits: background, override-redirect, event mask.
  // Override-redirect keeps a window manager from moving or framing the window, so the given
  // coordinates hold.
  const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root,
                    static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(size),
                    static_cast<uint16_t>(size), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  const uint32_t version = 5;
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("XdndAware"), XCB_ATOM_ATOM,
                      32, 1, &version);
  // "instance\0class\0", as the toolkits write it.
  std::string classes = wmClass + '\0' + wmClass + '\0';
  // The size counts both terminators: "Thunar" gives 14 bytes.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, static_cast<uint32_t>(classes.size()), classes.data());
  xcb_map_window(connection_, window_);
  // A reply proves that the server has handled the requests before it, so the window is mapped and
  // marked XdndAware when the constructor returns.
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  thread_ = std::thread([this] { run(); });
}

XdndReceiver::~XdndReceiver() {
  // The join must come before the disconnect because the thread uses the connection. Its loops
  // check stop_ between polls of 10 or 20 ms, so a drop still waiting for an answer ends early
  // too.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (connection_) xcb_disconnect(connection_);
}

bool XdndReceiver::connected() const {
  return connection_ && !xcb_connection_has_error(connection_);
}

// This getter and those below return copies made under the lock, since the receiver's thread may
// be writing the same strings.
std::string XdndReceiver::answer() const {
  std::lock_guard lock(mutex_);
  return answer_;
}
std::string XdndReceiver::offeredName() const {
  std::lock_guard lock(mutex_);
  return offeredName_;
}
std::string XdndReceiver::offeredTypes() const {
  std::lock_guard lock(mutex_);
  return offeredTypes_;
}
std::string XdndReceiver::refusedTarget() const {
  std::lock_guard lock(mutex_);
  return refusedTarget_;
}
std::string XdndReceiver::proposedActions() const {
  std::lock_guard lock(mutex_);
  return proposedActions_;
}
std::string XdndReceiver::fileList() const {
  std::lock_guard lock(mutex_);
  return fileList_;
}
std::string XdndReceiver::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

std::string XdndReceiver::typesOf(const xcb_client_message_event_t& enter) {
  const uint32_t* d = enter.data.data32;
  std::vector<xcb_atom_t> atoms;
  // Bit 0 says that the source has more than three types and lists them in a property on its
  // window. Otherwise they sit in slots 2 to 4, with unused slots None.
  if (d[1] & 1) {
    Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, d[0], atom("XdndTypeList"), XCB_ATOM_ATOM, 0, 64),
        nullptr));
    // A missing property has format 0, which leaves the list empty. The value's length is in
    // bytes, so 16 bytes make four atoms.
    if (list && list->format == 32) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
      atoms.assign(values, values + xcb_get_property_value_length(list.get()) / 4);
    }
  } else {
    for (int i = 2; i < 5; ++i) {
      if (d[i] != XCB_ATOM_NONE) atoms.push_back(d[i]);
    }
  }
  std::string types;
  for (xcb_atom_t a : atoms) {
    if (!types.empty()) types += ' ';
    types += atomName(a);
  }
  return types;
}

std::pair<std::string, std::string> XdndReceiver::ask(const char* target, xcb_timestamp_t time) {
  const xcb_atom_t gdk = atom("GDK_SELECTION");
  // Clears what an earlier request left, so that old bytes can't pass for this answer.
  xcb_delete_property(connection_, window_, gdk);
  xcb_convert_selection(connection_, window_, atom("XdndSelection"), atom(target), gdk, time);
  xcb_flush(connection_);
  for (int waited = 0; waited < 30000 && !stop_; waited += 10) {
    pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
    poll(&p, 1, 10);
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
      Reply<xcb_generic_event_t> event(raw);
      // Other events that arrive during the wait are dropped, client messages included.
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(raw);
      const std::string named =
          notify->target == XCB_ATOM_NONE ? "(none)" : atomName(notify->target);
      // A refusal still returns the target its notice named, which the fileList branch records.
      if (notify->property == XCB_ATOM_NONE) return {named, "(none)"};
      // The read also deletes the property once all of it is fetched. The limit is in 32-bit
      // units: 4096 of them are 16384 bytes.
      Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
          connection_,
          xcb_get_property(connection_, 1, window_, gdk, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
          nullptr));
      if (!reply || reply->type == XCB_ATOM_NONE) return {named, "(none)"};
      return {named, std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()))};
    }
  }
  return {"(none)", "(none)"};
}

// Each call is a round trip to the server, and creates the atom if it doesn't exist yet.
xcb_atom_t XdndReceiver::atom(const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string XdndReceiver::atomName(xcb_atom_t atom) {
  Reply<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
  if (!reply) return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     xcb_get_atom_name_name_length(reply.get()));
}

void XdndReceiver::send(xcb_window_t to, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2,
                        uint32_t d3, uint32_t d4) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = to;
  message.type = type;
  message.data.data32[0] = d0;
  message.data.data32[1] = d1;
  message.data.data32[2] = d2;
  message.data.data32[3] = d3;
  message.data.data32[4] = d4;
  char buffer[32] = {};
  // The request sends exactly 32 bytes, the size of a core X event. With an empty event mask, the
  // server delivers it to the client that created the window.
  std::memcpy(buffer, &message, sizeof message);
  xcb_send_event(connection_, 0, to, XCB_EVENT_MASK_NO_EVENT, buffer);
  xcb_flush(connection_);
}

void XdndReceiver::run() {
  const int fd = xcb_get_file_descriptor(connection_);
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 20);
    // Drained even when the poll timed out: waiting for a reply can move events into xcb's queue,
    // where the descriptor no longer signals them.
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
      Reply<xcb_generic_event_t> event(raw);
      // The top bit marks events sent by another client, as XDND messages are: 161 & 0x7f is 33, a
      // client message.
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        handle(*reinterpret_cast<const xcb_client_message_event_t*>(raw));
      }
    }
  }
}

void XdndReceiver::handle(const xcb_client_message_event_t& message) {
  const uint32_t* d = message.data.data32;
  if (message.type == atom("XdndEnter")) {
    ++enters_;
    source_ = d[0];
    // Resolved before the lock is taken, so a getter never waits on these server round trips.
    const std::string types = typesOf(message);
    std::lock_guard lock(mutex_);
    offeredTypes_ = types;
  } else if (message.type == atom("XdndPosition")) {
    const std::string action = atomName(d[4]);
    {
      std::lock_guard lock(mutex_);
      // Positions repeat as the pointer moves. The spaces around both strings make only a whole
      // name match, not the start of a longer one.
      if ((" " + proposedActions_ + " ").find(" " + action + " ") == std::string::npos) {
        proposedActions_ += (proposedActions_.empty() ? "" : " ") + action;
      }
    }
    // The 1 accepts the drop, and the empty rectangle leaves the source to report every move. The
    // answer is copy, whatever action was proposed.
    send(d[0], atom("XdndStatus"), window_, 1, 0, 0, atom("XdndActionCopy"));
  } else if (message.type == atom("XdndDrop") && takes_ == Takes::targetsThenFileList) {
    const xcb_window_t source = d[0];
    // Mutter asks with the time it saw the selection change; any time but
    // the drag's own is the same to the source.
    const auto targets = ask("TARGETS", XCB_CURRENT_TIME);
    std::string names;
    // The marker must not be read as atoms: its six characters would yield one false atom.
    if (targets.second == "(none)") {
      names = "(none)";
    } else {
      // The bytes are an array of 4-byte atoms, so 12 bytes give three names. They are copied out
      // because a string's buffer promises no atom alignment.
      std::vector<xcb_atom_t> atoms(targets.second.size() / sizeof(xcb_atom_t));
      std::memcpy(atoms.data(), targets.second.data(), atoms.size() * sizeof(xcb_atom_t));
      for (const xcb_atom_t a : atoms) {
        // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on " " + name.
        if (!names.empty()) names.append(" ");
        names.append(atomName(a));
      }
    }
    const auto files = ask("text/uri-list", XCB_CURRENT_TIME);
    const bool ok = files.second != "(none)";
    send(source, atom("XdndFinished"), window_, ok ? 1 : 0, ok ? atom("XdndActionCopy") : 0, 0, 0);
    {
      std::lock_guard lock(mutex_);
      targets_ = names;
      fileList_ = files.second;
    }
    finished_ = true;
  } else if (message.type == atom("XdndDrop") && takes_ == Takes::fileList) {
    const xcb_window_t source = d[0];
    const auto portal = ask("application/vnd.portal.filetransfer", XCB_CURRENT_TIME);
    const auto files = ask("text/uri-list", XCB_CURRENT_TIME);
    // Success needs both the portal format refused and the file list delivered.
    const bool ok = portal.second == "(none)" && files.second != "(none)";
    send(source, atom("XdndFinished"), window_, ok ? 1 : 0, ok ? atom("XdndActionCopy") : 0, 0, 0);
    {
      std::lock_guard lock(mutex_);
      // Three outcomes: the target named in the refusal, "(none)" when no notice came, or "not
      // refused" when data arrived.
      refusedTarget_ = portal.second == "(none)" ? portal.first : "not refused";
      fileList_ = files.second;
    }
    finished_ = true;
  } else if (message.type == atom("XdndDrop")) {
    const xcb_window_t source = d[0];
    const xcb_atom_t directSave = atom("XdndDirectSave0");
    {
      // Must be read before the URI replaces it below, since both use the same property on the
      // source's window.
      Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(
          connection_,
          xcb_get_property(connection_, 0, source, directSave, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
          nullptr));
      std::lock_guard lock(mutex_);
      if (name && name->type != XCB_ATOM_NONE) {
        offeredName_.assign(static_cast<const char*>(xcb_get_property_value(name.get())),
                            xcb_get_property_value_length(name.get()));
      }
    }
    // Has to precede the conversion request, because the source looks here for the destination
    // when it is asked to save.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, source, directSave, atom("text/plain"),
                        8, uri_.size(), uri_.data());
    const xcb_atom_t gdk = atom("GDK_SELECTION");
    // Uses the drop's own timestamp, unlike the other branches, which ask at the current time.
    xcb_convert_selection(connection_, window_, atom("XdndSelection"), directSave, gdk, d[2]);
    xcb_flush(connection_);

    // Wait for the answer as GTK does, for up to 30 s.
    std::string answer;
    for (int waited = 0; waited < 30000 && answer.empty() && !stop_; waited += 10) {
      pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&p, 1, 10);
      while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
        Reply<xcb_generic_event_t> event(raw);
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 1, window_, gdk, XCB_GET_PROPERTY_TYPE_ANY, 0, 16),
            nullptr));
        // A missing property becomes "(none)", which also ends the wait. After a timeout the
        // answer stays empty instead.
        answer = reply && reply->type != XCB_ATOM_NONE
                     ? std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                   xcb_get_property_value_length(reply.get()))
                     : std::string("(none)");
      }
    }
    // Only "S" reports success with the copy action. Any other answer, or none, sends 0 and no
    // action.
    send(source, atom("XdndFinished"), window_, answer == "S" ? 1 : 0,
         answer == "S" ? atom("XdndActionCopy") : 0, 0, 0);
    {
      std::lock_guard lock(mutex_);
      answer_ = answer;
    }
    // Set last, so a caller that sees finished() finds the answer already stored.
    finished_ = true;
  }
}

}  // namespace tessel::testing_x11
