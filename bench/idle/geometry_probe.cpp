// Watches one X11 window and prints every change of its rectangle on the
// screen, timestamped with the monotonic clock, so that a slide can be
// measured from outside the program that drives it.
//
//   tessel_bench_geometry_probe [--paints] WINDOW [TIMEOUT_S [QUIET_S]]
//
// Prints "ready X Y W H" once it listens, then "change T_NS X Y W H" for each
// new rectangle, and "end REASON" when QUIET_S (default 0.5) have passed
// without a change after the first one, or TIMEOUT_S (default 5) in all.
// With --paints (where built with the DAMAGE extension) it also prints
// "paint T_NS" whenever the program draws into the window, and a paint, too,
// counts as a change: the last paint is when the window was done.
#include <poll.h>
#include <xcb/xcb.h>
#ifdef TESSEL_HAS_XCB_DAMAGE
#include <xcb/damage.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The window that is a direct child of the root: the window manager's frame
// around a managed client, or the window itself when it is not reparented.
xcb_window_t topLevel(xcb_connection_t* c, xcb_window_t window, xcb_window_t* parentOut) {
  xcb_window_t current = window;
  *parentOut = XCB_NONE;
  for (;;) {
    auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
    if (!tree) return XCB_NONE;
    if (current == window) *parentOut = tree->parent;
    if (tree->parent == tree->root || tree->parent == XCB_NONE) return current;
    current = tree->parent;
  }
}

bool rootRect(xcb_connection_t* c, xcb_window_t window, xcb_window_t root, Rect* out) {
  auto geometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  if (!geometry) return false;
  auto where = owned(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
  if (!where) return false;
  *out = {where->dst_x, where->dst_y, geometry->width, geometry->height};
  return true;
}

void print(const char* what, const Rect& r) {
  std::printf("%s %d %d %d %d\n", what, r.x, r.y, r.width, r.height);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool paints = false;
  if (argc > 1 && std::string(argv[1]) == "--paints") {
    paints = true;
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [--paints] WINDOW [TIMEOUT_S [QUIET_S]]\n", argv[0]);
    return 2;
  }
  const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  const double timeoutS = argc > 2 ? std::atof(argv[2]) : 5.0;
  const double quietS = argc > 3 ? std::atof(argv[3]) : 0.5;

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

  xcb_window_t parent = XCB_NONE;
  const xcb_window_t frame = topLevel(c, window, &parent);
  if (frame == XCB_NONE) {
    std::fprintf(stderr, "no window 0x%x\n", window);
    return 1;
  }
  // Select first, then read the starting rectangle: a change in between is
  // then seen as an event rather than lost.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  if (frame != window) xcb_change_window_attributes(c, frame, XCB_CW_EVENT_MASK, &mask);

  Rect rect;
  Rect frameRect;
  if (!rootRect(c, window, root, &rect) || !rootRect(c, frame, root, &frameRect)) {
    std::fprintf(stderr, "window 0x%x is gone\n", window);
    return 1;
  }
  // Where the client sits inside its parent; the frame moves, the offset stays.
  int offsetX = rect.x - frameRect.x;
  int offsetY = rect.y - frameRect.y;
  const bool parentIsFrame = parent == frame;

  uint8_t damageEvent = 0;
  if (paints) {
#ifdef TESSEL_HAS_XCB_DAMAGE
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
      std::fprintf(stderr, "the X server has no DAMAGE extension\n");
      return 1;
    }
    auto version = owned(xcb_damage_query_version_reply(
        c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    xcb_damage_create(c, xcb_generate_id(c), window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // Sent now: nothing after it waits for a reply, which would send it.
    xcb_flush(c);
#else
    std::fprintf(stderr, "built without the DAMAGE extension: --paints is not available\n");
    return 2;
#endif
  }
  print("ready", rect);

  const auto started = Clock::now();
  Clock::time_point lastChange{};
  bool changed = false;
  std::string reason = "timeout";
  pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};

  for (;;) {
    const auto now = Clock::now();
    double waitS = timeoutS - std::chrono::duration<double>(now - started).count();
    if (changed) {
      const double quietLeft = quietS - std::chrono::duration<double>(now - lastChange).count();
      if (quietLeft <= 0) {
        reason = "quiet";
        break;
      }
      if (quietLeft < waitS) waitS = quietLeft;
    }
    if (waitS <= 0) break;

    xcb_generic_event_t* raw = xcb_poll_for_event(c);
    if (!raw) {
      if (xcb_connection_has_error(c)) {
        reason = "display closed";
        break;
      }
      const int ready = poll(&fd, 1, static_cast<int>(waitS * 1000) + 1);
      if (ready < 0 && errno != EINTR) {
        reason = "poll failed";
        break;
      }
      continue;
    }
    const auto stamp = Clock::now();
    auto event = owned(raw);
    const uint8_t type = event->response_type & 0x7f;
    const bool synthetic = (event->response_type & 0x80) != 0;
    if (paints && type == damageEvent) {
      // Drawing alone (an add that changes no size) is a change too.
      changed = true;
      lastChange = stamp;
      const auto ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(stamp.time_since_epoch()).count();
      std::printf("paint %lld\n", static_cast<long long>(ns));
      std::fflush(stdout);
      continue;
    }
    if (type == XCB_DESTROY_NOTIFY || type == XCB_UNMAP_NOTIFY) {
      auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(raw);
      if (e->window == window) {
        reason = type == XCB_DESTROY_NOTIFY ? "destroyed" : "unmapped";
        break;
      }
      continue;
    }
    if (type != XCB_CONFIGURE_NOTIFY) continue;

    auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(raw);
    Rect next = rect;
    if (e->window == window) {
      next.width = e->width;
      next.height = e->height;
      if (synthetic || !parentIsFrame) {
        // A window manager's synthetic notice (and any event of an
        // unparented window) carries root coordinates.
        next.x = e->x;
        next.y = e->y;
        offsetX = e->x - frameRect.x;
        offsetY = e->y - frameRect.y;
      } else {
        offsetX = e->x;
        offsetY = e->y;
        next.x = frameRect.x + offsetX;
        next.y = frameRect.y + offsetY;
      }
    } else if (e->window == frame) {
      frameRect = {e->x, e->y, e->width, e->height};
      next.x = frameRect.x + offsetX;
      next.y = frameRect.y + offsetY;
    } else {
      continue;
    }
    if (next == rect) continue;
    rect = next;
    changed = true;
    lastChange = stamp;
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(stamp.time_since_epoch()).count();
    std::printf("change %lld %d %d %d %d\n", static_cast<long long>(ns), rect.x, rect.y, rect.width,
                rect.height);
    std::fflush(stdout);
  }
  std::printf("end %s\n", reason.c_str());
  xcb_disconnect(c);
  return 0;
}
