/*
 * Checks that any text, however hostile, yields a usable file name. A table feeds safeFileName a
 * wanted name, an extension and a fallback, compares the exact result, and then passes it to
 * expectSafe, which holds the rules that apply to every name. One of those rules leans on
 * singleLine, which the last test therefore pins down on its own.
 */
#include "store/safe_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

// What every name the shelf makes must be, whatever it was made from.
void expectSafe(const std::string& name) {
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), kMaxFileNameBytes) << name;
  EXPECT_NE(name.front(), '.') << name;
  EXPECT_NE(name.front(), ' ') << name;
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  // Read as unsigned, since where char is signed the bytes of UTF-8 characters above ASCII would
  // be negative and fail the comparison.
  for (unsigned char c : name) {
    EXPECT_GE(c, 0x20) << name;
  }
  // singleLine replaces broken bytes, folds line breaks and trims the ends, so a name that it
  // returns unchanged needed none of that.
  EXPECT_EQ(singleLine(name), name) << "not valid UTF-8, or not one line: " << name;
}

struct NameCase {
  const char* label;
  std::string wanted;
  std::string extension;
  std::string expected;
};

TEST(SafeFileNameTest, NamesFromHostileTextAreSafeAndSayWhatTheyAre) {
  const std::string longTitle(300, 'a');
  // 127 two-byte characters and one more: 256 bytes.
  std::string accents;
  // With .txt taking 4 of the 255 bytes, 251 remain. That is 125 whole characters, or 250 bytes;
  // the 251st byte would be half a character, so the result is 254 bytes long.
  for (int k = 0; k < 128; ++k) accents += "\xc3\xa9";
  // Leading dots go before the extension is looked at: ".png" becomes "png", which has no
  // extension left to match, hence "png.png". "photo.PNG" does match, whatever its case, and is
  // not given a second one. An empty extension adds no dot.
  const NameCase cases[] = {
      {"a plain title", "Release notes", "desktop", "Release notes.desktop"},
      {"slashes are no folders", "a/b/../../etc/passwd", "txt", "a b .. .. etc passwd.txt"},
      {"only slashes", "///", "txt", "Fallback.txt"},
      {"leading dots hide nothing", "..hidden", "png", "hidden.png"},
      {"dot and dot-dot", "..", "", "Fallback"},
      {"empty", "", "png", "Fallback.png"},
      {"white space only", " \t\n ", "txt", "Fallback.txt"},
      {"control characters and line ends", "one\ntwo\r\x01three\x7f", "txt", "one two three.txt"},
      {"NUL inside", std::string("be\0fore", 7), "txt", "be fore.txt"},
      {"bytes that are no UTF-8", "caf\xe9 \xff\xfe", "txt",
       "caf\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd.txt"},
      {"an overlong slash",
       "a\xc0\xaf"
       "b",
       "txt",
       "a\xef\xbf\xbd\xef\xbf\xbd"
       "b.txt"},
      {"a surrogate half", "x\xed\xa0\x80y", "txt", "x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdy.txt"},
      {"its extension already", "photo.PNG", "png", "photo.png"},
      {"the extension alone", ".png", "png", "png.png"},
      {"long ASCII is cut to 255 bytes", longTitle, "desktop", std::string(247, 'a') + ".desktop"},
      {"long UTF-8 is cut between characters", accents, "txt", accents.substr(0, 250) + ".txt"},
      {"unicode line separators",
       "a\xe2\x80\xa8"
       "b",
       "txt", "a b.txt"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = safeFileName(c.wanted, c.extension, "Fallback");
    EXPECT_EQ(name, c.expected);
    expectSafe(name);
  }
}

// Each byte that is no part of a valid character becomes its own U+FFFD, so a three-byte character
// cut to two bytes gives two of them.
TEST(SafeFileNameTest, ASingleLineIsValidUtf8WithoutControls) {
  EXPECT_EQ(singleLine("  two\n\nlines  "), "two lines");
  EXPECT_EQ(singleLine("\xe2\x82\xac 5"), "\xe2\x82\xac 5");      // valid UTF-8 stays
  EXPECT_EQ(singleLine("\xe2\x82"), "\xef\xbf\xbd\xef\xbf\xbd");  // cut short
  EXPECT_EQ(singleLine("\xf4\x90\x80\x80"),                       // past U+10FFFF
            "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(singleLine("\xc2\x85"
                       "x"),
            "x");  // C1 NEL
}

}  // namespace
}  // namespace tessel
