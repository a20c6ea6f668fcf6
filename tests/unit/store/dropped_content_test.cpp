/*
 * Checks how dropped data becomes a file to store, and how picture formats are told from leading
 * bytes. Three small builders make the input, and a table of cases runs each one through
 * contentFile, which answers with a name and bytes or with nothing when it refuses. Link files are
 * written rather than copied, so a separate test compares their text in full. The last test calls
 * imageExtension directly, since its answer decides both whether an image is accepted and which
 * extension it gets.
 */
#include "store/dropped_content.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

using Kind = DroppedContent::Kind;
using namespace std::string_literals;

// The s suffix keeps the NUL bytes: built from a plain literal, the string would end at the first
// one, after 8 of its 16 bytes here and after 4 of 10 in the JPEG below.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
const std::string kJpeg = "\xff\xd8\xff\xe0\0\x10JFIF"s;

// Takes the title before the address, while the struct is filled with the address first; both are
// strings, so a swap would compile.
DroppedContent image(std::string bytes, std::string title, std::string url) {
  return {Kind::image, std::move(bytes), std::move(url), std::move(title)};
}

DroppedContent link(std::string url, std::string title) {
  return {Kind::link, {}, std::move(url), std::move(title)};
}

DroppedContent text(std::string bytes) {
  return {Kind::text, std::move(bytes), {}, {}};
}

struct FileCase {
  const char* label;
  DroppedContent content;
  std::optional<std::string> name;  // none: refused
};

TEST(DroppedContentTest, EachKindBecomesOneFileNamedForWhatItIs) {
  const FileCase cases[] = {
      {"an image under its suggested name", image(kPng, "red.png", ""), "red.png"},
      {"the bytes' format wins over the name's", image(kPng, "photo.jpeg", ""), "photo.png"},
      {"named after its address", image(kJpeg, "", "http://example.org/a/b%20c.jpg?x=1#y"),
       "b c.jpg"},
      {"an address ending in a slash", image(kPng, "", "https://example.org/"), "Image.png"},
      {"a file address names it too", image(kPng, "", "file:///tmp/pics/red.png"), "red.png"},
      {"a hostile suggested name", image(kPng, "../../.bashrc", ""), "bashrc.png"},
      {"bytes of no picture format", image("<html>not a picture</html>", "x.png", ""),
       std::nullopt},
      {"no bytes", image("", "x.png", ""), std::nullopt},
      {"a link under its title", link("https://example.org/page", "Example Page"),
       "Example Page.desktop"},
      {"a link's title with a slash", link("https://example.org/", "News / Today"),
       "News Today.desktop"},
      {"a link without title", link("http://example.org/docs/page.html?q=1", ""),
       "example.org docs page.html.desktop"},
      {"a link whose title is no UTF-8", link("https://example.org/", "\xff\xfe"),
       "\xef\xbf\xbd\xef\xbf\xbd.desktop"},
      {"not a web address", link("file:///etc/passwd", "passwd"), std::nullopt},
      {"a script address", link("javascript:alert(1)", "x"), std::nullopt},
      {"an address with a line break", link("https://example.org/\nExec=rm", "x"), std::nullopt},
      {"an address without host", link("https:///path", "x"), std::nullopt},
      {"text under its first line", text("\n  Shopping list  \nmilk\n"), "Shopping list.txt"},
      {"long first line cut to its first words",
       text("The quick brown fox jumps over the lazy dog and keeps running\n"),
       "The quick brown fox jumps over the lazy.txt"},
      {"text of white space only", text(" \n\t"), "Text.txt"},
      {"empty text", text(""), std::nullopt},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<ContentFile> file = contentFile(c.content);
    // Fatal, so a case that is wrongly accepted or refused stops the test before either optional
    // is read below. A refusal that was expected then has nothing more to compare.
    ASSERT_EQ(file.has_value(), c.name.has_value());
    if (!file) continue;
    EXPECT_EQ(file->name, *c.name);
    // Text and images must be stored byte for byte. A link carries no bytes of its own; its file
    // is generated.
    if (c.content.kind != Kind::link) {
      EXPECT_EQ(file->bytes, c.content.bytes);
    }
  }
}

// The link file as file managers read it: one group, one key a line, the
// title and address on their own lines whatever they hold.
TEST(DroppedContentTest, ALinkFileHoldsTheAddressAndTitleOnTheirOwnLines) {
  // The title tries to smuggle in a second key. Its line break must become a space, and its
  // backslash must be doubled, because a desktop entry reads a backslash as an escape. The %20 in
  // the address stays as it is.
  const std::optional<ContentFile> file =
      contentFile(link("https://example.org/a?b=1&c=%20", "Evil\nExec=rm -rf ~\\n"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->bytes,
            "[Desktop Entry]\nVersion=1.0\nType=Link\nName=Evil Exec=rm -rf ~\\\\n\n"
            "URL=https://example.org/a?b=1&c=%20\nIcon=text-html\n");

  const std::optional<ContentFile> untitled = contentFile(link("https://example.org/x", ""));
  ASSERT_TRUE(untitled);
  // The line breaks on both sides make this match the whole Name line, which falls back to the
  // address.
  EXPECT_NE(untitled->bytes.find("\nName=https://example.org/x\n"), std::string::npos)
      << untitled->bytes;
}

TEST(DroppedContentTest, PictureFormatsAreKnownByTheirFirstBytes) {
  // An empty extension means no known format. RIFF alone proves nothing, as sound files begin with
  // it too: the four letters at offset 8 decide, WEBP or WAVE. The AVIF literal is split because
  // \x1c would otherwise take the f of ftyp as a further hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {kPng, "png"},
      {kJpeg, "jpg"},
      {"GIF89a\x01\0"s, "gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "webp"},
      {"\0\0\0\x1c"
       "ftypavif"s,
       "avif"},
      {"II*\0\x08\0\0\0"s, "tiff"},
      {"BM" + std::string(30, '\0'), "bmp"},
      {"BM", ""},  // too short for a bitmap's header
      {"\x89PNG", ""},
      {"RIFF\x10\0\0\0WAVE"s, ""},
      {"", ""},
  };
  for (const auto& [bytes, extension] : cases) EXPECT_EQ(imageExtension(bytes), extension) << bytes;
}

}  // namespace
}  // namespace tessel
