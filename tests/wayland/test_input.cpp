// A pointer (and, under KWin, a keyboard) for the end-to-end tests on
// headless Wayland compositors, which have no input devices of their own.
//
//   tessel_test_input wlr   the wlroots virtual-pointer protocol (sway): the
//                           seat then has a pointer, which `swaymsg seat -
//                           cursor ...` moves and clicks; the commands below
//                           work too.
//   tessel_test_input kde   KWin's fake-input protocol.
//
// Commands, one a line on standard input, each answered "ok" once the
// compositor has handled it ("error ..." otherwise):
//   move X Y        absolute position in the compositor's logical pixels
//   down [BUTTON]   press a button (evdev code; default the left, 272)
//   up [BUTTON]     release it
//   key CODE 1|0    press or release a key (evdev code; KWin only)
// It prints "ready" when the device exists and runs until its input ends.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* wlr = nullptr;
  org_kde_kwin_fake_input* kde = nullptr;
  wl_output* output = nullptr;
  int width = 0;
  int height = 0;
};

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}
void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* g = static_cast<Globals*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    g->width = width;
    g->height = height;
  }
}
void outputDone(void*, wl_output*) {}
void outputScale(void*, wl_output*, int32_t) {}
// Bound at version 2: the name and description events never come.
const wl_output_listener kOutputListener{outputGeometry, outputMode, outputDone,
                                         outputScale,    nullptr,    nullptr};

void announced(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
  auto* g = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat) {
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    g->wlr = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    g->kde = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
        registry, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !g->output) {
    g->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    wl_output_add_listener(g->output, &kOutputListener, g);
  }
}
void withdrawn(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{announced, withdrawn};

uint32_t now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32_t(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (kind != "wlr" && kind != "kde") {
    std::fprintf(stderr, "usage: %s wlr|kde\n", argv[0]);
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &g);
  wl_display_roundtrip(display);
  wl_display_roundtrip(display);

  zwlr_virtual_pointer_v1* pointer = nullptr;
  if (kind == "wlr") {
    if (!g.wlr) {
      std::fprintf(stderr, "the compositor has no zwlr_virtual_pointer_manager_v1\n");
      return 1;
    }
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.wlr, g.seat);
  } else {
    if (!g.kde) {
      std::fprintf(stderr, "the compositor has no org_kde_kwin_fake_input\n");
      return 1;
    }
    org_kde_kwin_fake_input_authenticate(g.kde, "Tessel tests", "end-to-end tests");
  }
  if (wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "the compositor refused the device\n");
    return 1;
  }
  std::cout << "ready" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    bool ok = true;
    if (command == "move") {
      double x = 0, y = 0;
      in >> x >> y;
      if (pointer) {
        if (g.width <= 0 || g.height <= 0) {
          ok = false;
        } else {
          zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), uint32_t(x), uint32_t(y),
                                                  uint32_t(g.width), uint32_t(g.height));
          zwlr_virtual_pointer_v1_frame(pointer);
        }
      } else {
        org_kde_kwin_fake_input_pointer_motion_absolute(g.kde, wl_fixed_from_double(x),
                                                        wl_fixed_from_double(y));
      }
    } else if (command == "down" || command == "up") {
      uint32_t button = 272;  // BTN_LEFT
      in >> button;
      const uint32_t state =
          command == "down" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
      if (pointer) {
        zwlr_virtual_pointer_v1_button(pointer, now(), button, state);
        zwlr_virtual_pointer_v1_frame(pointer);
      } else {
        org_kde_kwin_fake_input_button(g.kde, button, state);
      }
    } else if (command == "key" && g.kde) {
      uint32_t code = 0, state = 0;
      in >> code >> state;
      org_kde_kwin_fake_input_keyboard_key(g.kde, code, state);
    } else {
      ok = false;
    }
    if (wl_display_roundtrip(display) < 0) ok = false;
    std::cout << (ok ? "ok" : "error " + line) << std::endl;
  }
  wl_display_disconnect(display);
  return 0;
}
