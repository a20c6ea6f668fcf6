/*
 * Checks the two steps that take a command line to files: sorting the arguments into an action
 * with its paths or an error, and making paths absolute in a caller's folder. The first runs a
 * table of cases through one parameterized test; the second works on real files and links that
 * each test gets fresh in a temporary folder. The steps are tested apart, so no parsed result is
 * fed to the resolver. Names that are not valid UTF-8 go through both, since Linux file names are
 * plain bytes.
 */
#include "app/command_line.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;

// The members after the action have defaults, so a row stops at the last one it needs. A row that
// sets verbose must still fill the places before it, with {} where they are empty.
struct ParseCase {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> args;  // after the program's name
  Action action;
  std::vector<std::string> paths = {};
  std::string error = {};
  bool verbose = false;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

// Each field is compared in each case, so leftovers show as well: "a.txt -h" must give help with
// no paths, though a path came first.
TEST_P(Parse, ReadsTheArgumentsAsBytes) {
  const ParseCase& c = GetParam();
  // The pointers borrow from the case's strings, which outlive the call. No null pointer ends this
  // array, so the parser has to go by the count it is given.
  std::vector<const char*> argv{"tessel"};
  for (const std::string& arg : c.args) argv.push_back(arg.c_str());
  const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line.action, c.action);
  std::vector<std::string> paths;
  // Compared as strings because path equality works by component and would take "a//b" for "a/b",
  // hiding a changed byte.
  for (const fs::path& path : line.paths) paths.push_back(path.native());
  EXPECT_EQ(paths, c.paths);
  EXPECT_EQ(line.error, c.error);
  EXPECT_EQ(line.verbose, c.verbose);
}

// Rows worth reading together: a lone "-" is a path, while the first "--" is dropped and ends the
// options, so "-- -x --help --" gives three paths, the last of them "--". A path beside --help is
// ignored, but beside --toggle or --quit it is an error. With "--bogus --help" the error wins
// because it comes first.
INSTANTIATE_TEST_SUITE_P(
    , Parse,
    ::testing::Values(
        ParseCase{"Nothing", {}, Action::run},
        ParseCase{
            "Paths", {"a.txt", "some folder/", "-"}, Action::add, {"a.txt", "some folder/", "-"}},
        ParseCase{"NamesThatAreNotUtf8",
                  {"caf\xe9.txt", "\xff\xfe"},
                  Action::add,
                  {"caf\xe9.txt", "\xff\xfe"}},
        ParseCase{"Toggle", {"--toggle"}, Action::toggle},
        ParseCase{"Verbose", {"--verbose"}, Action::run, {}, {}, true},
        ParseCase{"VerboseGoesWithPaths",
                  {"a.txt", "--verbose", "b.txt"},
                  Action::add,
                  {"a.txt", "b.txt"},
                  {},
                  true},
        ParseCase{"VerboseGoesWithToggle", {"--verbose", "--toggle"}, Action::toggle, {}, {}, true},
        ParseCase{
            "VerboseAfterTheEndOfOptionsIsAPath", {"--", "--verbose"}, Action::add, {"--verbose"}},
        ParseCase{"Quit", {"--quit"}, Action::quit}, ParseCase{"Help", {"--help"}, Action::help},
        ParseCase{"ShortHelpAfterAPath", {"a.txt", "-h"}, Action::help},
        ParseCase{"Version", {"--version"}, Action::version},
        ParseCase{"ShortVersion", {"-v"}, Action::version},
        ParseCase{"AfterTheEndOfOptionsEverythingIsAPath",
                  {"--", "-x", "--help", "--"},
                  Action::add,
                  {"-x", "--help", "--"}},
        ParseCase{
            "UnknownLongOption", {"--bogus"}, Action::usageError, {}, "unknown option '--bogus'"},
        ParseCase{
            "UnknownShortOption", {"a.txt", "-x"}, Action::usageError, {}, "unknown option '-x'"},
        ParseCase{"AnOptionWithAValueItDoesNotTake",
                  {"--toggle=1"},
                  Action::usageError,
                  {},
                  "unknown option '--toggle=1'"},
        ParseCase{"QtsOwnOptionsAreNotTaken",
                  {"-platform", "offscreen"},
                  Action::usageError,
                  {},
                  "unknown option '-platform'"},
        ParseCase{"TheFirstDecides",
                  {"--bogus", "--help"},
                  Action::usageError,
                  {},
                  "unknown option '--bogus'"},
        ParseCase{"ToggleAndQuit",
                  {"--quit", "--toggle"},
                  Action::usageError,
                  {},
                  "--toggle and --quit exclude each other"},
        ParseCase{"ToggleWithPaths",
                  {"--toggle", "a.txt"},
                  Action::usageError,
                  {},
                  "--toggle takes no paths"},
        ParseCase{
            "QuitWithPaths", {"a.txt", "--quit"}, Action::usageError, {}, "--quit takes no paths"}),
    [](const auto& info) { return std::string(info.param.name); });

// A working folder with a file, a folder, a name that is not UTF-8 and two
// links, as a caller's shell would see them.
class Resolve : public ::testing::Test {
 protected:
  // canonical() resolves links in the temporary folder's own path, so the expected paths, the
  // parent for ".." among them, are built from its real location.
  Resolve() : here_(fs::canonical(dir_.path().toStdString())) {
    std::ofstream(here_ / "a.txt") << "a\n";
    fs::create_directories(here_ / "folder" / "inner");
    // The single byte E9 is not valid UTF-8. The escape ends at the dot, which is no hex digit.
    std::ofstream(here_ / "caf\xe9.txt") << "c\n";
    fs::create_directory_symlink(here_ / "folder", here_ / "link");
    // The target is never created, which leaves the link dangling.
    fs::create_symlink(here_ / "nowhere", here_ / "dangling");
  }

  // Passes the folder explicitly, so the results do not hang on the test process's own working
  // directory.
  ResolvedPaths resolve(const std::vector<std::string>& given) const {
    std::vector<fs::path> paths(given.begin(), given.end());
    return resolvePaths(paths, here_);
  }

  // Must stay declared before here_, which is initialized from it.
  test::TemporaryFolder dir_;
  const fs::path here_;
};

// Covers a path that is already absolute, which must come back as it is and not be joined to the
// folder again.
TEST_F(Resolve, MakesPathsAbsoluteInTheCallersFolderWithoutChangingTheirBytes) {
  const ResolvedPaths r =
      resolve({"a.txt", "caf\xe9.txt", (here_ / "folder").native(), "folder/inner"});
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(r.found, (std::vector<fs::path>{here_ / "a.txt", here_ / "caf\xe9.txt",
                                            here_ / "folder", here_ / "folder/inner"}));
}

// A path ending in a slash has an empty file name, so the item would lose its name; path equality
// sees that difference, and a slash left on would fail here. Repeats are kept: six arguments give
// six results, though "folder/" and "folder//" name the same folder.
TEST_F(Resolve, AFolderKeepsItsNameWhateverEndsItsPath) {
  const ResolvedPaths r = resolve({"folder/", "folder//", ".", "folder/inner/..", "./", ".."});
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(r.found, (std::vector<fs::path>{here_ / "folder", here_ / "folder", here_,
                                            here_ / "folder", here_, here_.parent_path()}));
}

// The system follows a link written with a trailing slash, and an existence check that follows
// links finds nothing behind a dangling one. Both pass only if the link itself is looked at.
TEST_F(Resolve, ALinkStaysALinkEvenDanglingOrWithASlash) {
  const ResolvedPaths r = resolve({"link/", "dangling"});
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(r.found, (std::vector<fs::path>{here_ / "link", here_ / "dangling"}));
}

// One bad path does not stop the others, and both lists keep the order given. An empty argument is
// shown as '' so that its message still names something. a.txt is a regular file, hence the
// different words for a path below it.
TEST_F(Resolve, WhatNamesNothingIsLeftOutWithTheSystemsWordsAndTheRestGoes) {
  const ResolvedPaths r = resolve({"a.txt", "missing.txt", "", "a.txt/below", "caf\xe9.txt"});
  EXPECT_EQ(r.found, (std::vector<fs::path>{here_ / "a.txt", here_ / "caf\xe9.txt"}));
  EXPECT_EQ(r.problems, (std::vector<std::string>{"missing.txt: No such file or directory",
                                                  "'': No such file or directory",
                                                  "a.txt/below: Not a directory"}));
}

}  // namespace
}  // namespace tessel
