/*
 * Pins down how the text of a direct-save destination is judged: ok with a decoded local path,
 * foreign for a file on another host, or error for anything unusable. A table of labelled cases
 * feeds one parameterized test of parseDirectSaveDestination. Smaller tables and direct checks
 * cover isUnderProc, hasUriScheme and an empty host name. The inputs are constants and no test
 * changes shared state, so the tests can run in any order.
 */
#include "platform/uri/xds_uri.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tessel::xds {
namespace {

using namespace std::string_literals;

// The host name that the table treats as this machine; "own host" cases match it in any letter
// case, while "desk-7.lan" must not match.
constexpr std::string_view kHost = "desk-7";

struct Case {
  const char* label;
  // A std::string and not a C string, because some inputs contain NUL bytes that have to be
  // counted in the length.
  std::string property;
  UriVerdict verdict;
  std::string path;  // expected when verdict is ok
};

// GoogleTest finds this overload through the type's namespace and prints the label in place of a
// dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.label;
}

class DestinationTest : public testing::TestWithParam<Case> {};

TEST_P(DestinationTest, Parses) {
  const Case& c = GetParam();
  const UriResult result = parseDirectSaveDestination(c.property, kHost);
  EXPECT_EQ(result.verdict, c.verdict);
  // A verdict other than ok must come with an empty path, so that a caller cannot pick up a
  // half-decoded one.
  EXPECT_EQ(result.path, c.verdict == UriVerdict::ok ? c.path : "");
}

// Longer than the 255 bytes that common Linux file systems allow for one name, yet far below the
// limit for a whole path.
const std::string kLongName(300, 'a');
// The slash and 4095 letters make 4096 bytes; with the terminating NUL that is one more than
// Linux's PATH_MAX of 4096, so this sits just past the limit.
const std::string kTooLong = std::string("/").append(4095, 'b');

// Escapes are decoded exactly once: "100%252F" becomes "100%2F" and is accepted, while "sub%2Fx"
// would become "sub/x", a different folder, and is an error. Dot segments are errors even when
// encoded, but only as whole segments, so "..x" and "..." pass. User info is an error and not
// foreign, even before the machine's own name. Inputs with NULs need the s suffix, since a plain
// literal would be cut at the first one; trailing NULs are dropped, an inner one is an error.
INSTANTIATE_TEST_SUITE_P(
    Table, DestinationTest,
    testing::Values(
        // Hosts: only this machine's names are local.
        Case{"empty host", "file:///tmp/a.txt", UriVerdict::ok, "/tmp/a.txt"},
        Case{"localhost", "file://localhost/tmp/a.txt", UriVerdict::ok, "/tmp/a.txt"},
        Case{"localhost in capitals", "file://LocalHost/tmp/a", UriVerdict::ok, "/tmp/a"},
        Case{"own host", "file://desk-7/tmp/a.txt", UriVerdict::ok, "/tmp/a.txt"},
        Case{"own host, other case", "file://DESK-7/tmp/a.txt", UriVerdict::ok, "/tmp/a.txt"},
        Case{"other host", "file://server/tmp/a.txt", UriVerdict::foreign, ""},
        Case{"own host as prefix", "file://desk-7.lan/tmp/a", UriVerdict::foreign, ""},
        Case{"user info", "file://me@desk-7/tmp/a", UriVerdict::error, ""},
        Case{"no authority, absolute", "file:/tmp/a.txt", UriVerdict::ok, "/tmp/a.txt"},
        Case{"scheme in capitals", "FILE:///tmp/a", UriVerdict::ok, "/tmp/a"},
        // Decoding.
        Case{"space", "file:///tmp/My%20Report.pdf", UriVerdict::ok, "/tmp/My Report.pdf"},
        Case{"UTF-8", "file:///tmp/Gr%C3%BC%C3%9Fe%20%E2%9C%93.txt", UriVerdict::ok,
             "/tmp/Grüße ✓.txt"},
        Case{"lower-case hex", "file:///tmp/%c3%a9", UriVerdict::ok, "/tmp/é"},
        Case{"raw UTF-8 and space", "file:///tmp/é x", UriVerdict::ok, "/tmp/é x"},
        Case{"encoded percent", "file:///tmp/100%25", UriVerdict::ok, "/tmp/100%"},
        Case{"%00", "file:///tmp/a%00b", UriVerdict::error, ""},
        Case{"truncated escape", "file:///tmp/a%4", UriVerdict::error, ""},
        Case{"escape at end", "file:///tmp/a%", UriVerdict::error, ""},
        Case{"non-hex escape", "file:///tmp/a%zz", UriVerdict::error, ""},
        // NULs: pcmanfm ends the URI with one; one inside is never part of a name.
        Case{"one trailing NUL", "file:///tmp/a.txt\0"s, UriVerdict::ok, "/tmp/a.txt"},
        Case{"several trailing NULs", "file:///tmp/a.txt\0\0\0"s, UriVerdict::ok, "/tmp/a.txt"},
        Case{"NUL inside", "file:///tmp/a\0b"s, UriVerdict::error, ""},
        Case{"only NULs", "\0\0"s, UriVerdict::error, ""},
        Case{"control byte", "file:///tmp/a\nb", UriVerdict::error, ""},
        // Not a local absolute path with a name.
        Case{"empty", "", UriVerdict::error, ""},
        Case{"plain file name", "a.txt", UriVerdict::error, ""},
        Case{"bare absolute path", "/tmp/a.txt", UriVerdict::error, ""},
        Case{"file:relative", "file:relative/a.txt", UriVerdict::error, ""},
        Case{"host without path", "file://localhost", UriVerdict::error, ""},
        Case{"http", "http://example.org/a.txt", UriVerdict::error, ""},
        Case{"smb", "smb://server/share/a.txt", UriVerdict::error, ""},
        Case{"trailing slash", "file:///tmp/dir/", UriVerdict::error, ""},
        Case{"root", "file:///", UriVerdict::error, ""},
        Case{"encoded trailing slash", "file:///tmp/dir%2F", UriVerdict::error, ""},
        Case{"dot dot", "file:///tmp/..", UriVerdict::error, ""},
        Case{"dot", "file:///tmp/.", UriVerdict::error, ""},
        Case{"encoded dot dot", "file:///tmp/%2E%2E", UriVerdict::error, ""},
        Case{"dot dot on the way", "file:///tmp/x/../../etc/f", UriVerdict::error, ""},
        Case{"encoded dot dot on the way", "file:///tmp/x/%2e%2e/%2E%2E/etc/f", UriVerdict::error,
             ""},
        Case{"half-encoded dot dot", "file:///tmp/.%2e/f", UriVerdict::error, ""},
        Case{"dot on the way", "file:///tmp/./f", UriVerdict::error, ""},
        Case{"dots in a name", "file:///tmp/..x/a..b/f", UriVerdict::ok, "/tmp/..x/a..b/f"},
        Case{"dotted name", "file:///tmp/...", UriVerdict::ok, "/tmp/..."},
        Case{"hidden name", "file:///tmp/.a", UriVerdict::ok, "/tmp/.a"},
        Case{"query", "file:///tmp/a?x=1", UriVerdict::error, ""},
        Case{"fragment", "file:///tmp/a#b", UriVerdict::error, ""},
        Case{"encoded hash", "file:///tmp/a%23b", UriVerdict::ok, "/tmp/a#b"},
        // A name with a slash: as a path it would lead into another folder.
        Case{"encoded slash in the name", "file:///tmp/chosen/sub%2Fx", UriVerdict::error, ""},
        Case{"encoded slash, lower case", "file:///tmp/chosen/sub%2fx", UriVerdict::error, ""},
        Case{"encoded slash in a folder", "file:///tmp/a%2Fb/new.txt", UriVerdict::error, ""},
        Case{"encoded slash first", "file:///%2Ftmp/a", UriVerdict::error, ""},
        Case{"encoded percent before 2F", "file:///tmp/100%252F", UriVerdict::ok, "/tmp/100%2F"},
        Case{"other encoded bytes", "file:///tmp/a%2Eb%2D%3F", UriVerdict::ok, "/tmp/a.b-?"},
        // /proc names the files of whichever process resolves it: ours.
        Case{"proc self cwd", "file:///proc/self/cwd/new.txt", UriVerdict::error, ""},
        Case{"proc pid cwd", "file:///proc/4242/cwd/new.txt", UriVerdict::error, ""},
        Case{"proc fd", "file:///proc/self/fd/7/new.txt", UriVerdict::error, ""},
        Case{"proc by a double slash", "file:////proc/self/cwd/new.txt", UriVerdict::error, ""},
        Case{"proc encoded", "file:///%70roc/self/cwd/new.txt", UriVerdict::error, ""},
        Case{"proc itself", "file:///proc/new.txt", UriVerdict::error, ""},
        Case{"a name starting proc", "file:///procedures/new.txt", UriVerdict::ok,
             "/procedures/new.txt"},
        Case{"a folder named proc elsewhere", "file:///tmp/proc/new.txt", UriVerdict::ok,
             "/tmp/proc/new.txt"},
        // Length: a long name passes here (the file system judges it), a path
        // beyond PATH_MAX does not.
        Case{"long name", "file:///tmp/" + kLongName, UriVerdict::ok, "/tmp/" + kLongName},
        Case{"path too long", "file://" + kTooLong, UriVerdict::error, ""}),
    [](const testing::TestParamInfo<Case>& info) {
      // Test names may hold only letters, digits and underscores, so "file:relative" becomes
      // "file_relative". Labels must still differ after this replacement, because GoogleTest
      // rejects duplicate names within a suite.
      std::string name = info.param.label;
      for (char& c : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// The path is walked as text, segment by segment. In "/tmp/a/../../proc/self/fd/3" the two ".."
// undo "a" and "tmp", so the next segment, "proc", is directly under the root. Repeated slashes
// and "." add nothing, and ".." at the root stays there, so "/../proc" counts too. Whole segments
// are compared, which keeps "/procfs/x" out, and "proc" below another folder does not count.
TEST(UnderProc, FollowsTheWalkOfThePathNotItsLinks) {
  const struct {
    std::string_view path;
    bool under;
  } cases[] = {
      {"/proc", true},
      {"/proc/", true},
      {"/proc/self/cwd", true},
      {"//proc/self", true},
      {"///proc", true},
      {"/./proc/self", true},
      {"/tmp/../proc/1/root", true},
      {"/../proc", true},
      {"/tmp/a/../../proc/self/fd/3", true},
      {"/", false},
      {"/pro", false},
      {"/procfs/x", false},
      {"/tmp/proc", false},
      {"/tmp/proc/self/cwd", false},
      {"/tmp/../tmp/x", false},
  };
  // The path is printed on failure because the rows have no labels.
  for (const auto& c : cases) EXPECT_EQ(isUnderProc(c.path), c.under) << c.path;
}

// With no host name known, an empty authority and "localhost" remain local, but "desk-7", which
// the table accepts as the machine's own name, becomes foreign. An empty own name must not act as
// a wildcard.
TEST(DestinationHost, EmptyHostNameMatchesNoNamedHost) {
  EXPECT_EQ(parseDirectSaveDestination("file:///tmp/a", "").verdict, UriVerdict::ok);
  EXPECT_EQ(parseDirectSaveDestination("file://localhost/tmp/a", "").verdict, UriVerdict::ok);
  EXPECT_EQ(parseDirectSaveDestination("file://desk-7/tmp/a", "").verdict, UriVerdict::foreign);
}

// A scheme here is a letter followed by letters, digits, "+", "-" or ".", up to a colon.
// "x-y.z+1:rest" qualifies although it names no known scheme, so a true result says nothing about
// whether the URI can be used. "1file:" starts with a digit, ":x" has nothing before the colon,
// and a space or slash comes before the colon in "my report: v2.txt" and "/tmp/a:b".
TEST(UriScheme, TellsAWrittenUriFromTheOfferedName) {
  struct Row {
    // Held as std::string so that the rows ending in a NUL keep that byte; it must not change the
    // answer either way.
    std::string text;
    bool scheme;
  };
  const Row rows[] = {
      {"file:///tmp/a", true},      {"file:///tmp/a\0"s, true},
      {"x-y.z+1:rest", true},       {"report.pdf\0"s, false},
      {"report.pdf", false},        {"", false},
      {"1file:///tmp/a", false},    {":x", false},
      {"my report: v2.txt", false}, {"/tmp/a:b", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(hasUriScheme(row.text), row.scheme) << row.text;
  }
}

}  // namespace
}  // namespace tessel::xds
