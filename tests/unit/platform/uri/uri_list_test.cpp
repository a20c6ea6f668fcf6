#include "platform/uri/uri_list.h"

#include "platform/uri/xds_uri.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace tessel::xds {
namespace {

using namespace std::string_literals;
using Paths = std::vector<std::string>;

struct Case {
  const char* label;
  std::string text;
  Paths paths;
};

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
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// What a drag-out offers receivers that take no promise: one entry that our own parser, and so
// any RFC 8089 reader, turns back into the very same bytes.
class FileUriListTest : public testing::TestWithParam<std::string> {};

TEST_P(FileUriListTest, ComesBackByteForByte) {
  const std::string text = uriListOf(GetParam());
  ASSERT_TRUE(text.ends_with("\r\n"));
  // One line: no byte of the path may end it early or start a comment.
  EXPECT_EQ(text.find_first_of("\r\n#?"), text.size() - 2) << text;
  EXPECT_EQ(parseUriList(text, "desk-7"), Paths{GetParam()}) << text;
}

INSTANTIATE_TEST_SUITE_P(Paths, FileUriListTest,
                         testing::Values("/tmp/plain.txt"s, "/tmp/with space and %25.txt"s,
                                         "/tmp/hash#question?.txt"s, "/tmp/new\nline"s,
                                         "/tmp/caf\xc3\xa9/r\xe9sum\xe9.pdf"s,  // UTF-8, Latin-1
                                         "/tmp/\x01\x7f\xff"s, "/tmp/a+b=c&d;e,f"s));

TEST(FileUriListTest, KeepsUnreservedBytesAndSlashes) {
  EXPECT_EQ(uriListOf("/home/u/A-z_0.9~"), "file:///home/u/A-z_0.9~\r\n");
  EXPECT_EQ(uriListOf("/a b/%"), "file:///a%20b/%25\r\n");
}

}  // namespace
}  // namespace tessel::xds

namespace tessel::xds {
namespace {

// What a drag or the clipboard hands out must read back, byte for byte, as
// the path it was made from, by our own parser and by the rules receivers use.
TEST(FileUriTest, EveryPathComesBackUnchanged) {
  const std::vector<std::string> paths = {
      "/tmp/plain.txt",
      "/home/u/Notes 2024.txt",
      "/x/100%.txt",
      "/x/a#b?c;d=e&f+g",
      "/x/caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.pdf",
      "/x/latin1-\xE9\xFF.bin",  // not UTF-8: the path is bytes
      "/x/line\nbreak\r\ttab",
      "/x/'quote\"s' <and> `ticks`\\",
      "/x/~user/-_.keep",
  };
  for (const std::string& path : paths) {
    const std::string uri = fileUri(path);
    SCOPED_TRACE(uri);
    EXPECT_EQ(uri.rfind("file:///", 0), 0u);
    for (const char c : uri.substr(7)) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                  std::string_view("%/-._~").find(c) != std::string_view::npos)
          << "raw byte " << int(static_cast<unsigned char>(c));
    }
    const UriResult parsed = parseFileUri(uri, "desk-7");
    EXPECT_EQ(parsed.verdict, UriVerdict::ok);
    EXPECT_EQ(parsed.path, path);
    EXPECT_EQ(parseUriList(uriListOf(path), "desk-7"), Paths{path});
  }
  EXPECT_EQ(uriListOf("/a b"), "file:///a%20b\r\n");
}

}  // namespace
}  // namespace tessel::xds
