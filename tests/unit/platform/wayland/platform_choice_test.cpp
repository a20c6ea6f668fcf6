/*
 * Checks how the facts about a session decide which Qt platform the program starts on. Each test
 * builds SessionFacts by hand and passes them to a function under test, so no compositor or X
 * server is needed. One table covers the choice and its stated reason, a second test when the
 * Shell extension is worth asking about, and the last the sessions in which the program can't
 * start at all.
 */
#include "platform/wayland/platform_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessel {
namespace {

struct Case {
  const char* label;
  SessionFacts facts;
  std::optional<std::string> qtPlatform;  // what QT_QPA_PLATFORM becomes; none: untouched
  bool nativeWayland;
  // A part of the reason, not the whole, so the wording around it may change.
  const char* reasonHas;
  // Has a default because just one row expects it to be true; the others leave it out.
  bool gnomeShell = false;
};

// Without this gtest would have no readable form for the parameter and would dump its bytes in the
// test's output.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.label;
}

// layerShell has three answers: true and false come from a compositor that replied, and none means
// there was no reply or nobody to ask. shellExtension is none unless a row gives it.
// x11DisplayNamed isn't set here; the last test sets it itself.
SessionFacts facts(std::optional<std::string> qt, std::string type, std::string display, bool built,
                   std::optional<bool> layerShell, std::optional<bool> shellExtension = {}) {
  return {std::move(qt), std::move(type), std::move(display), built, layerShell, shellExtension};
}

class PlatformChoiceTest : public testing::TestWithParam<Case> {};

TEST_P(PlatformChoiceTest, Chooses) {
  const Case& c = GetParam();
  const PlatformChoice choice = choosePlatform(c.facts);
  // Compares optionals, so "untouched" and "xcb" are different results: a row that expects none
  // fails if the variable is written at all, even with the value the user had already given.
  EXPECT_EQ(choice.qtPlatform, c.qtPlatform);
  EXPECT_EQ(choice.nativeWayland, c.nativeWayland);
  EXPECT_EQ(choice.gnomeShell, c.gnomeShell);
  EXPECT_NE(choice.reason.find(c.reasonHas), std::string::npos) << choice.reason;
}

// "wayland;xcb" is Qt's list form: it tries wayland first and falls back to xcb. nativeWayland is
// about the layer shell and not about Qt's platform, which is why the GNOME extension row expects
// "wayland;xcb" with nativeWayland false and gnomeShell true.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformChoiceTest,
    testing::Values(
        Case{"X11 session", facts({}, "x11", "", true, {}), {}, false, "not a Wayland session"},
        Case{"no session type, no Wayland display",
             facts({}, "", "", true, {}),
             {},
             false,
             "not a Wayland session"},
        Case{"sway", facts({}, "wayland", "wayland-1", true, true), "wayland;xcb", true,
             "zwlr_layer_shell_v1: native"},
        Case{"a Wayland display without the session type", facts({}, "", "wayland-0", true, true),
             "wayland;xcb", true, "native"},
        Case{"GNOME", facts({}, "wayland", "wayland-0", true, false), "xcb", false,
             "no layer shell: XWayland"},
        Case{"GNOME with Tessel's Shell extension",
             facts({}, "wayland", "wayland-0", true, false, true), "wayland;xcb", false,
             "Tessel's extension: native", true},
        Case{"GNOME, the extension turned off",
             facts({}, "wayland", "wayland-0", true, false, false), "xcb", false,
             "no layer shell: XWayland"},
        // The layer shell wins where both are there.
        Case{"a layer shell and the extension", facts({}, "wayland", "wayland-0", true, true, true),
             "wayland;xcb", true, "zwlr_layer_shell_v1: native"},
        Case{"user asks for xcb on GNOME with the extension",
             facts("xcb", "wayland", "wayland-0", true, false, true),
             {},
             false,
             "QT_QPA_PLATFORM=xcb"},
        Case{"compositor not reachable", facts({}, "wayland", "wayland-9", true, std::nullopt),
             "xcb", false, "could not be reached"},
        Case{"built without Wayland", facts({}, "wayland", "wayland-1", false, {}), "xcb", false,
             "without native Wayland support"},
        // The user's QT_QPA_PLATFORM stands, and is never rewritten.
        Case{"user asks for xcb on sway",
             facts("xcb", "wayland", "wayland-1", true, true),
             {},
             false,
             "QT_QPA_PLATFORM=xcb"},
        Case{"user asks for wayland on sway",
             facts("wayland", "wayland", "wayland-1", true, true),
             {},
             true,
             "QT_QPA_PLATFORM=wayland"},
        Case{"user asks for wayland-egl on KDE",
             facts("wayland-egl", "wayland", "wayland-0", true, true),
             {},
             true,
             "wayland-egl"},
        Case{"user asks for wayland on GNOME",
             facts("wayland", "wayland", "wayland-0", true, false),
             {},
             false,
             "as asked"},
        Case{"user asks for wayland, built without it",
             facts("wayland", "wayland", "wayland-1", false, {}),
             {},
             false,
             "as asked"},
        Case{"user asks for offscreen",
             facts("offscreen", "x11", "", true, {}),
             {},
             false,
             "offscreen"}));

TEST(ShellExtensionQuestion, AskedOnlyOfAWaylandCompositorWithoutTheLayerShell) {
  EXPECT_TRUE(mayUseShellExtension(facts({}, "wayland", "wayland-0", true, false)));
  EXPECT_FALSE(mayUseShellExtension(facts({}, "wayland", "wayland-0", true, true)));
  // None is not the same as false: a compositor that couldn't be reached hasn't said that it lacks
  // the layer shell, so the extension isn't asked about either.
  EXPECT_FALSE(mayUseShellExtension(facts({}, "wayland", "wayland-0", true, std::nullopt)));
  EXPECT_FALSE(mayUseShellExtension(facts({}, "wayland", "wayland-0", false, {})));
  // The same facts as the first line but for the user's own platform, which settles the matter
  // before any question is needed.
  EXPECT_FALSE(mayUseShellExtension(facts("xcb", "wayland", "wayland-0", true, false)));
  EXPECT_FALSE(mayUseShellExtension(facts({}, "x11", "", true, {})));
}

// Where Qt would have nothing to start on (XWayland is the only way, and no
// X server is named), the program says so itself; wherever Qt has a way,
// nothing stops the start.
TEST(PlatformChoice, NoLayerShellAndNoXServerIsTheProgramsOwnError) {
  struct Row {
    const char* label;
    SessionFacts facts;
    const char* cannotRunHas;  // nullptr: it can run
  } rows[] = {
      {"weston without XWayland", facts({}, "wayland", "wayland-1", true, false), "no layer shell"},
      {"compositor not reachable, no X", facts({}, "wayland", "wayland-9", true, std::nullopt),
       "could not be reached"},
      {"built without Wayland, no X", facts({}, "wayland", "wayland-1", false, {}),
       "without native Wayland support"},
      {"sway without XWayland", facts({}, "wayland", "wayland-1", true, true), nullptr},
      {"the user's own platform", facts("wayland", "wayland", "wayland-1", true, false), nullptr},
      {"X11 session", facts({}, "x11", "", true, {}), nullptr},
  };
  // Not const, because each row's facts are changed below to try them without and with an X
  // server.
  for (Row& row : rows) {
    SCOPED_TRACE(row.label);
    row.facts.x11DisplayNamed = false;
    const PlatformChoice choice = choosePlatform(row.facts);
    if (!row.cannotRunHas) {
      EXPECT_EQ(choice.cannotRun, std::nullopt);
      continue;
    }
    // Guards the dereferences that follow. It also leaves the whole test on failure, so the rows
    // after a failing one aren't tried.
    ASSERT_TRUE(choice.cannotRun);
    EXPECT_NE(choice.cannotRun->find(row.cannotRunHas), std::string::npos) << *choice.cannotRun;
    // The error must name both halves of the problem: why Wayland is out, and that there is no X
    // server to fall back on.
    EXPECT_NE(choice.cannotRun->find("DISPLAY is not set"), std::string::npos);
    // With an X server named, the same facts go through XWayland.
    row.facts.x11DisplayNamed = true;
    EXPECT_EQ(choosePlatform(row.facts).cannotRun, std::nullopt);
  }
}

}  // namespace
}  // namespace tessel
