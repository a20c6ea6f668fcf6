#include "platform/uri/uri_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace tessel::xds {
namespace {

using namespace std::string_literals;
using Paths = std::vector<std::string>;

// The text is a std::string, not a C string, so that a row can hold NUL bytes.
struct Case {
  const char* label;
  std::string text;
  Paths paths;
};

// GoogleTest finds this by argument lookup and prints the label instead of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.label;
}

class UriListTest : public testing::TestWithParam<Case> {};

TEST_P(UriListTest, Parses) {
  EXPECT_EQ(parseUriList(GetParam().text, "desk-7"), GetParam().paths) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UriListTest,
    testing::Values(
        Case{"empty", "", {}}, Case{"one entry, CRLF", "file:///tmp/a\r\n", {"/tmp/a"}},
        Case{"last line without end", "file:///tmp/a\r\nfile:///tmp/b", {"/tmp/a", "/tmp/b"}},
        Case{"LF only", "file:///tmp/a\nfile:///tmp/b\n", {"/tmp/a", "/tmp/b"}},
        Case{"order kept", "file:///z\r\nfile:///a\r\nfile:///m\r\n", {"/z", "/a", "/m"}},
        Case{
            "comments", "# from a file manager\r\nfile:///tmp/a\r\n#file:///tmp/b\r\n", {"/tmp/a"}},
        Case{"blank lines and spaces",
             "\r\n  file:///tmp/a  \r\n\r\n\t\r\nfile:///tmp/b\r\n",
             {"/tmp/a", "/tmp/b"}},
        Case{"non-file entries skipped",
             "http://example.org/x\r\nfile:///tmp/a\r\nsmb://s/x\r\ntrash:///y\r\n",
             {"/tmp/a"}},
        Case{"hosts", "file://localhost/a\r\nfile://desk-7/b\r\nfile://other/c\r\n", {"/a", "/b"}},
        Case{"decoding", "file:///tmp/My%20File%C3%A9\r\n", {"/tmp/My Fileé"}},
        Case{"bad entries skipped",
             "file:///tmp/a%00\r\nfile:relative\r\n/tmp/bare\r\nfile:///ok\r\n",
             {"/ok"}},
        Case{"folder with trailing slash",
             "file:///tmp/dir/\r\nfile:///tmp/dir2//\r\nfile:///tmp/dir3%2F\r\n",
             {"/tmp/dir", "/tmp/dir2", "/tmp/dir3"}},
        // Sources that the store refuses, or resolves, are still handed on:
        // the user hears about a refused one instead of nothing happening.
        Case{"root", "file:///\r\nfile://localhost/\r\nfile:///%2F\r\n", {"/", "/", "/"}},
        Case{"dot segments", "file:///tmp/..\r\nfile:///tmp/x/.\r\n", {"/tmp/..", "/tmp/x/."}},
        Case{"non-UTF-8 bytes",
             "file:///tmp/caf%E9.txt\r\nfile:///tmp/caf%EF%BF%BD.txt\r\n",
             {"/tmp/caf\xe9.txt", "/tmp/caf\xef\xbf\xbd.txt"}},
        Case{"trailing NUL", "file:///tmp/a\r\n\0"s, {"/tmp/a"}},
        Case{"NUL inside a line", "file:///tmp/a\0b\r\nfile:///c\r\n"s, {"/c"}},
        Case{"lone CR inside a line", "file:///tmp/a\rfile:///b\r\n", {}}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.label;
      for (char& c : name) {
        // Test names may hold only letters, digits and underscores: "one entry, CRLF" becomes
        // one_entry__CRLF. Labels must still differ after this, as duplicate names are rejected.
        // The cast is needed because isalnum is undefined for negative values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace tessel::xds
