#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessel {

// What the program was asked to do, read from argv as bytes: a path is
// never decoded, so a name that is not valid in any encoding arrives as it
// was typed.
struct CommandLine {
  enum class Action {
    run,         // no arguments: start the shelf, or leave the running one alone
    add,         // paths: put them on the shelf, starting it when needed
    toggle,      // --toggle
    quit,        // --quit
    help,        // -h, --help
    version,     // -v, --version
    usageError,  // an unknown option or options that do not go together
  };

  Action action = Action::run;
  std::vector<std::filesystem::path> paths;  // for add, as given
  std::string error;                         // for usageError, one line
  // --verbose, with any action: the shelf says on stderr how it chose its
  // platform.
  bool verbose = false;
};

// The exit status of a usage error, as most command-line programs use it.
inline constexpr int kUsageExitStatus = 2;

// Options come first or anywhere; "--" ends them, so that a file named
// "-x" can be given after it. The first of --help, --version and an unknown
// option decides, as with getopt. Qt's own options (-platform, -display...)
// are not taken: its environment variables do the same.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The text of --help.
std::string usageText();

// The given paths made absolute against the caller's working folder, for a
// process that does not share it. Nothing is decoded, and symbolic links
// are not resolved (a link on the shelf stays a link) except where the last
// component is "." or "..", whose folder then goes by its own name.
// Trailing slashes are dropped. A path that names nothing (lstat fails:
// missing, a folder on the way that cannot be searched, an empty argument)
// is left out, with a line saying why.
struct ResolvedPaths {
  std::vector<std::filesystem::path> found;
  std::vector<std::string> problems;  // "<path as given>: <the system's words>"
};
ResolvedPaths resolvePaths(const std::vector<std::filesystem::path>& given,
                           const std::filesystem::path& workingFolder);

}  // namespace tessel
