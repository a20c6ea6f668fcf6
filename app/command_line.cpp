/*
 * Turns argv into one action with its paths, then makes those paths absolute. parseCommandLine
 * goes by the text of the arguments alone and never touches the file system; the paths it collects
 * are meant for resolvePaths, which looks each one up and sorts it into found or problems. Neither
 * keeps state between calls, and failures come back in the result instead of being printed.
 */
#include "app/command_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) {
  return path.empty() ? std::string("''") : path.native();
}

// "a/b///" -> "a/b", "/" stays.
fs::path withoutTrailingSlashes(const fs::path& path) {
  // The slashes must go before lstat and endsInDots see the path: "link/" would make lstat follow
  // the link, and the filename() of "a/../" is empty, not "..".
  std::string bytes = path.native();
  while (bytes.size() > 1 && bytes.back() == '/') bytes.pop_back();
  return fs::path(bytes);
}

bool endsInDots(const fs::path& path) {
  const fs::path last = path.filename();
  return last == "." || last == "..";
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool toggle = false;
  bool quit = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    // A lone "-" and an empty argument are too short to be options and count as paths; so does a
    // second "--".
    const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!option) {
      line.paths.emplace_back(std::string(arg));
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--toggle") {
      toggle = true;
    } else if (arg == "--quit") {
      quit = true;
    } else if (arg == "--verbose") {
      line.verbose = true;
    } else if (arg == "-h" || arg == "--help") {
      // Returning here drops the flags and paths read so far, so "--toggle --quit --help" gives
      // the help and not an error.
      return CommandLine{CommandLine::Action::help, {}, {}};
    } else if (arg == "-v" || arg == "--version") {
      return CommandLine{CommandLine::Action::version, {}, {}};
    } else {
      return CommandLine{
          CommandLine::Action::usageError, {}, "unknown option '" + std::string(arg) + "'"};
    }
  }
  // Checked after the loop, so that the order of the arguments does not matter. Past both checks
  // at most one of toggle, quit and paths remains, and the assignments below cannot overwrite each
  // other.
  if (toggle && quit) {
    return CommandLine{
        CommandLine::Action::usageError, {}, "--toggle and --quit exclude each other"};
  }
  if ((toggle || quit) && !line.paths.empty()) {
    return CommandLine{CommandLine::Action::usageError,
                       {},
                       std::string(toggle ? "--toggle" : "--quit") + " takes no paths"};
  }
  if (toggle) line.action = CommandLine::Action::toggle;
  if (quit) line.action = CommandLine::Action::quit;
  if (!line.paths.empty()) line.action = CommandLine::Action::add;
  return line;
}

std::string usageText() {
  return "Usage: tessel [PATH...]\n"
         "       tessel --toggle | --quit | --help | --version\n"
         "\n"
         "A shelf for files at the right edge of the screen. Without arguments,\n"
         "starts the shelf, or leaves the one already running alone.\n"
         "\n"
         "  PATH...        copy these files and folders onto the shelf, as a drop\n"
         "                 would, starting the shelf when it is not running\n"
         "  --toggle       open the shelf, or close it when it is open\n"
         "  --quit         quit the shelf once its copies in flight have finished;\n"
         "                 returns when it has ended\n"
         "  -h, --help     show this help\n"
         "  --verbose      say on standard error how the shelf chose its platform\n"
         "                 (native Wayland, XWayland or X11), and what it did\n"
         "                 without (a file transfer for sandboxed programs)\n"
         "  -v, --version  show the version\n"
         "  --             end of options: what follows are paths\n"
         "\n"
         "Exit status: 0 done; 1 a path was missing (the others are still added)\n"
         "or the running shelf could not be reached; 2 a wrong option;\n"
         "3 no way to show the shelf (a Wayland compositor without the layer shell\n"
         "and no XWayland).\n";
}

ResolvedPaths resolvePaths(const std::vector<fs::path>& given, const fs::path& workingFolder) {
  ResolvedPaths resolved;
  for (const fs::path& path : given) {
    // Joining an empty path to the folder would name the folder itself, so it stays empty and is
    // reported below.
    fs::path absolute = path.is_absolute() || path.empty() ? path : workingFolder / path;
    absolute = withoutTrailingSlashes(absolute);
    struct stat st {};
    if (absolute.empty() || ::lstat(absolute.c_str(), &st) != 0) {
      // For an empty path lstat was not called and errno would be stale.
      const int error = absolute.empty() ? ENOENT : errno;
      resolved.problems.push_back(shown(path) + ": " + std::strerror(error));
      continue;
    }
    // With /home/u as the working folder, "." arrives here as "/home/u/." and leaves as "/home/u".
    // realpath also resolves links earlier in the path.
    if (endsInDots(absolute)) {
      char real[PATH_MAX];
      if (!::realpath(absolute.c_str(), real)) {
        resolved.problems.push_back(shown(path) + ": " + std::strerror(errno));
        continue;
      }
      absolute = fs::path(real);
    }
    resolved.found.push_back(std::move(absolute));
  }
  return resolved;
}

}  // namespace tessel
