/*
 * Feeds panel lines, as text, through parsePlasmaPanels and then workAreaWithPanels, and checks
 * which part of a screen is left for windows once the panels on it have taken their share.
 */
#include "platform/wayland/plasma_work_area.h"

#include <gtest/gtest.h>

namespace tessel::wayland {
namespace {

const QRect kLeft(0, 0, 1440, 900);
const QRect kRight(1440, 0, 1280, 1024);

TEST(PlasmaWorkArea, WhatThePanelsReserveOnTheirOwnScreen) {
  struct Case {
    const char* what;
    const char* printed;  // as plasmashell's script prints it
    QRect screen;
    // Each panel takes its thickness off its own edge: 26 at the top and 40 at the right of
    // 1440x900 leave y 26, width 1400 and height 874. The last four numbers of a line are the
    // panel's screen, which decides whether it counts for this one.
    QRect expected;
  } cases[] = {
      {"no panels", "", kLeft, kLeft},
      {"Plasma's default: one along the bottom", "bottom 44 none 0 0 1440 900", kLeft,
       QRect(0, 0, 1440, 856)},
      {"top and right", "top 26 none 0 0 1440 900\nright 40 none 0 0 1440 900", kLeft,
       QRect(0, 26, 1400, 874)},
      {"one that hides reserves nothing",
       "bottom 44 autohide 0 0 1440 900\n"
       "bottom 44 windowscover 0 0 1440 900",
       kLeft, kLeft},
      {"one on the other screen counts only there", "bottom 44 none 0 0 1440 900", kRight, kRight},
      {"the other screen's own, at its offset", "top 30 none 1440 0 1280 1024", kRight,
       QRect(1440, 30, 1280, 994)},
      {"fractional geometry as the script prints it", "bottom 44 none 0.0 0.0 1440.0 900.0", kLeft,
       QRect(0, 0, 1440, 856)},
      {"lines that make no sense are left out",
       "bottom\nbottom x none 0 0 1440 900\n"
       "bottom 0 none 0 0 1440 900",
       kLeft, kLeft},
  };
  for (const auto& c : cases) {
    const auto panels = parsePlasmaPanels(QString::fromLatin1(c.printed));
    EXPECT_EQ(workAreaWithPanels(c.screen, panels), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tessel::wayland
