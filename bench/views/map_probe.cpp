// Waits for a program's utility window (Tessel's panel) to be mapped and says
// when, by the monotonic clock, so that start-up can be timed from outside.
//
//   tessel_bench_map_probe CLASS [TIMEOUT_S]
//
// Prints "ready" once it listens, then "mapped T_NS WINDOW" for the first
// top-level window whose WM_CLASS names CLASS and whose _NET_WM_WINDOW_TYPE is
// utility, or "end timeout" after TIMEOUT_S (default 30).
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto reply = owned(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : XCB_NONE;
}

std::string property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
  auto reply =
      owned(xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 256), nullptr));
  if (!reply) return {};
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool classNamed(xcb_connection_t* c, xcb_window_t window, const std::string& wanted) {
  // Two NUL-terminated strings: instance and class.
  const std::string value = property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  std::size_t start = 0;
  while (start < value.size()) {
    const std::size_t end = value.find('\0', start);
    if (value.substr(start, end - start) == wanted) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

bool isUtility(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, xcb_atom_t utility) {
  const std::string value = property(c, window, type, XCB_ATOM_ATOM);
  for (std::size_t i = 0; i + sizeof(xcb_atom_t) <= value.size(); i += sizeof(xcb_atom_t)) {
    xcb_atom_t a;
    std::memcpy(&a, value.data() + i, sizeof a);
    if (a == utility) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CLASS [TIMEOUT_S]\n", argv[0]);
    return 2;
  }
  const std::string wanted = argv[1];
  const double timeoutS = argc > 2 ? std::atof(argv[2]) : 30.0;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_atom_t windowType = atom(c, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t utility = atom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
  // New top-level windows are reported here; each one's own map then to us.
  const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
  xcb_flush(c);
  std::printf("ready\n");
  std::fflush(stdout);

  const auto matches = [&](xcb_window_t w) {
    return classNamed(c, w, wanted) && isUtility(c, w, windowType, utility);
  };
  const auto report = [](Clock::time_point stamp, xcb_window_t w) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(stamp.time_since_epoch()).count();
    std::printf("mapped %lld %u\n", static_cast<long long>(ns), w);
    std::fflush(stdout);
  };

  const auto started = Clock::now();
  pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
  for (;;) {
    xcb_generic_event_t* raw = xcb_poll_for_event(c);
    if (!raw) {
      if (xcb_connection_has_error(c)) break;
      const double left = timeoutS - std::chrono::duration<double>(Clock::now() - started).count();
      if (left <= 0) break;
      poll(&fd, 1, static_cast<int>(left * 1000) + 1);
      continue;
    }
    const auto stamp = Clock::now();
    auto event = owned(raw);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_create_notify_event_t*>(raw);
      if (e->parent != root) continue;
      const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      xcb_change_window_attributes(c, e->window, XCB_CW_EVENT_MASK, &mask);
      // Mapped before we listened: it counts from now.
      auto attributes = owned(
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, e->window), nullptr));
      if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED && matches(e->window)) {
        report(Clock::now(), e->window);
        xcb_disconnect(c);
        return 0;
      }
    } else if (type == XCB_MAP_NOTIFY) {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(raw);
      if (e->window != e->event) continue;  // a root child's map, seen through the root
      if (matches(e->window)) {
        report(stamp, e->window);
        xcb_disconnect(c);
        return 0;
      }
    }
  }
  std::printf("end timeout\n");
  xcb_disconnect(c);
  return 0;
}
