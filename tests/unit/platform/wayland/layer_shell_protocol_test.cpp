// Our description of the layer-shell protocol is written by hand: the wire
// format depends on each message's place, name and argument types, so the
// generated tables are checked against the protocol's documented interface.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wayland-client.h>

// The header is C and uses `namespace` as a parameter name, which C++ doesn't allow, so the word
// is swapped while the header is read. It must be undone before the first real namespace below.
#define namespace purpose
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace {

struct Message {
  std::string name;
  std::string signature;                // wayland-scanner's: a leading version, '?' for nullable
  std::vector<std::string> interfaces;  // of the object and new_id arguments, in order
  friend bool operator==(const Message&, const Message&) = default;
};

// gtest prints a failed comparison with this. The interfaces aren't shown, so two messages that
// differ in them alone look the same there.
void PrintTo(const Message& m, std::ostream* os) {
  *os << m.name << "(" << m.signature << ")";
}

std::vector<Message> messages(const wl_message* list, int count) {
  std::vector<Message> out;
  for (int i = 0; i < count; ++i) {
    Message m{list[i].name, list[i].signature, {}};
    int argument = 0;
    for (const char* c = list[i].signature; *c; ++c) {
      // A version digit or '?' is no argument and has no place in types: "2u" uses one place,
      // "no?ous" five.
      if (*c == '?' || (*c >= '0' && *c <= '9')) continue;
      // types has an entry for plain arguments such as 'u' too, a null one, so the index moves on
      // for them as well; otherwise later interfaces would be read from the wrong place.
      const wl_interface* type = list[i].types[argument++];
      if (*c == 'o' || *c == 'n') m.interfaces.push_back(type ? type->name : "");
    }
    out.push_back(m);
  }
  return out;
}

TEST(LayerShellProtocolTest, TheShellHasItsOneRequestAtVersionTwo) {
  const wl_interface& shell = zwlr_layer_shell_v1_interface;
  EXPECT_STREQ(shell.name, "zwlr_layer_shell_v1");
  EXPECT_EQ(shell.version, 2);
  EXPECT_EQ(
      messages(shell.methods, shell.method_count),
      (std::vector<Message>{
          {"get_layer_surface", "no?ous", {"zwlr_layer_surface_v1", "wl_surface", "wl_output"}},
      }));
  EXPECT_EQ(shell.event_count, 0);
}

TEST(LayerShellProtocolTest, TheSurfacesRequestsAndEventsAreInTheirPlaces) {
  const wl_interface& surface = zwlr_layer_surface_v1_interface;
  EXPECT_STREQ(surface.name, "zwlr_layer_surface_v1");
  EXPECT_EQ(surface.version, 2);
  // A request's place in the list is its opcode: set_size is 0 and set_layer 8, so a swapped pair
  // would send the wrong request though both signatures were right.
  EXPECT_EQ(messages(surface.methods, surface.method_count),
            (std::vector<Message>{
                {"set_size", "uu", {}},
                {"set_anchor", "u", {}},
                {"set_exclusive_zone", "i", {}},
                {"set_margin", "iiii", {}},
                {"set_keyboard_interactivity", "u", {}},
                {"get_popup", "o", {"xdg_popup"}},
                {"ack_configure", "u", {}},
                {"destroy", "", {}},
                {"set_layer", "2u", {}},
            }));
  EXPECT_EQ(messages(surface.events, surface.event_count),
            (std::vector<Message>{{"configure", "uuu", {}}, {"closed", "", {}}}));
}

// Anchors are bits that can be combined, top and left making 5, while the layers simply count up.
TEST(LayerShellProtocolTest, TheEnumsHaveTheProtocolsValues) {
  EXPECT_EQ(ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, 0);
  EXPECT_EQ(ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, 1);
  EXPECT_EQ(ZWLR_LAYER_SHELL_V1_LAYER_TOP, 2);
  EXPECT_EQ(ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, 3);
  EXPECT_EQ(ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP, 1);
  EXPECT_EQ(ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM, 2);
  EXPECT_EQ(ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT, 4);
  EXPECT_EQ(ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT, 8);
}

}  // namespace
