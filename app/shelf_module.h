#pragma once

namespace tessel {

// The shelf itself (widgets, the window system, the controller) is built
// into a module of its own, libtessel_shelf.so, which the program opens only
// when it becomes the shelf: a `tessel` that just talks to a running shelf
// loads no widgets, no GUI library and never connects to the display.

// What the program hands the module. The version changes with the layout.
struct ShelfStart {
  int version;
  char* program;  // argv[0], for Qt
  bool verbose;   // say on stderr how the platform was chosen
};

inline constexpr int kShelfModuleVersion = 1;
inline constexpr const char* kShelfModuleEntry = "tessel_run_shelf";
using ShelfModuleEntry = int (*)(const ShelfStart*);

// Opens the module and runs the shelf in this process until it quits; its
// exit status. When the module cannot be opened, says why on stderr and
// answers 1.
int runShelfModule(char* program, bool verbose);

}  // namespace tessel
