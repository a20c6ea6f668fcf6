/*
 * Runs a table of drags and clipboards through the content reader. Each case fills a fresh
 * QMimeData with the formats one kind of source offers, and the loop at the end compares what
 * readDroppedContent makes of it with the expected kind, bytes, address and title. It also checks
 * that offersContent, which answers whether there is something to take, agrees with the reading,
 * apart from one case. Several cases offer competing formats at once, and so pin down which one
 * wins.
 */
#include "panel_view/content_drop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <functional>
#include <string>
#include <vector>

namespace tessel {
namespace {

using Kind = DroppedContent::Kind;
using namespace std::string_literals;

// The length is given because the literal holds zero bytes: 8 of signature, 4 of chunk length and
// 4 of chunk name make 16. Without it the array would end at the first zero, after 8.
const QByteArray kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Mozilla's formats as X11 carries them: UTF-16, little-endian.
QByteArray utf16(const QString& text) {
  // Two bytes per UTF-16 unit, in the machine's own byte order, without a byte order mark or a
  // closing zero. The bytes are copied, so a temporary string may be passed.
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

struct ReadCase {
  // Shown when a case fails, and also compared in the loop to pick out "empty text", so renaming
  // that case changes the check.
  const char* source;
  std::function<void(QMimeData&)> fill;
  // Empty when the reader should find nothing to take.
  std::optional<DroppedContent> expected;
};

// What Chromium, Firefox and GTK editors put on a drag or the clipboard
// (the formats each was seen to offer), and what the shelf makes of it.
TEST(ContentDropTest, EachProgramsFormatsGiveTheirContent) {
  const std::vector<ReadCase> cases = {
      {"Chromium's image: its bytes as application/octet-stream, its address",
       [](QMimeData& d) {
         // The line after the address is empty, so no title is expected. The picture wins over
         // both the link and the text.
         d.setData(QStringLiteral("text/x-moz-url"), utf16(QStringLiteral("http://h/a/red.png\n")));
         d.setData(QStringLiteral("application/octet-stream"), kPng);
         d.setText(QStringLiteral("http://h/a/red.png"));
       },
       DroppedContent{Kind::image, kPng.toStdString(), "http://h/a/red.png", ""}},
      {"Firefox's image: image/png and the name it would save as",
       [](QMimeData& d) {
         // The second line here merely repeats the address; the expected title is the promised
         // file name instead.
         d.setData(QStringLiteral("_NETSCAPE_URL"), "http://h/red.png\nhttp://h/red.png");
         d.setData(QStringLiteral("image/png"), kPng);
         d.setData(QStringLiteral("application/x-moz-file-promise-dest-filename"),
                   utf16(QStringLiteral("red.png")));
       },
       DroppedContent{Kind::image, kPng.toStdString(), "http://h/red.png", "red.png"}},
      {"an image copied with its HTML alone to say where it came from",
       [](QMimeData& d) {
         // No link format is set, so the address can only come from the img tag's src.
         d.setData(QStringLiteral("image/png"), kPng);
         d.setHtml(QStringLiteral("<meta charset=utf-8><img alt='x' src=\"http://h/p/pic.png\">"));
       },
       DroppedContent{Kind::image, kPng.toStdString(), "http://h/p/pic.png", ""}},
      {"an octet stream that is no picture falls back to the link",
       [](QMimeData& d) {
         // These bytes do not begin like a picture, so the generic type alone must not make this
         // an image.
         d.setData(QStringLiteral("application/octet-stream"), "PK\x03\x04 zip");
         d.setData(QStringLiteral("_NETSCAPE_URL"), "https://h/file.zip\nThe file");
       },
       DroppedContent{Kind::link, "", "https://h/file.zip", "The file"}},
      {"Chromium's link: text/x-moz-url with its title",
       [](QMimeData& d) {
         d.setData(QStringLiteral("text/x-moz-url"),
                   utf16(QStringLiteral("https://h/page\nA \u00e9t\u00e9 page")));
         d.setText(QStringLiteral("https://h/page"));
       },
       DroppedContent{Kind::link, "", "https://h/page", "A \u00e9t\u00e9 page"}},
      {"a link with a byte order mark",
       [](QMimeData& d) {
         // The mark must be dropped, or it would end up at the front of the address.
         d.setData(QStringLiteral("text/x-moz-url"),
                   "\xff\xfe" + utf16(QStringLiteral("https://h/\nT")));
       },
       DroppedContent{Kind::link, "", "https://h/", "T"}},
      {"a uri list of a web address, titled by Mozilla's description",
       [](QMimeData& d) {
         // The comment line has to be skipped, and since a uri list carries no titles, the title
         // comes from the separate description.
         d.setData(QStringLiteral("text/uri-list"), "# comment\r\nhttps://h/x\r\n");
         d.setData(QStringLiteral("text/x-moz-url-desc"), utf16(QStringLiteral("Desc")));
       },
       DroppedContent{Kind::link, "", "https://h/x", "Desc"}},
      {"GTK's text: CRLF line ends become LF",
       [](QMimeData& d) { d.setText(QStringLiteral("one\r\ntwo\r\n")); },
       DroppedContent{Kind::text, "one\ntwo\n", "", ""}},
      {"a link that is no web address is text",
       [](QMimeData& d) {
         // The file address is rejected as a link, its title with it, and the plain text is taken
         // instead.
         d.setData(QStringLiteral("_NETSCAPE_URL"), "file:///etc/passwd\npasswd");
         d.setText(QStringLiteral("file:///etc/passwd"));
       },
       DroppedContent{Kind::text, "file:///etc/passwd", "", ""}},
      {"nothing to take",
       [](QMimeData& d) { d.setData(QStringLiteral("application/x-custom"), "bytes"); },
       std::nullopt},
      {"empty text", [](QMimeData& d) { d.setText(QString()); }, std::nullopt},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.source);
    QMimeData data;
    c.fill(data);
    const std::optional<DroppedContent> read = readDroppedContent(&data);
    ASSERT_EQ(read.has_value(), c.expected.has_value());
    // Empty text counts as offered although reading it yields nothing. Wrapping the literal in
    // std::string compares characters rather than pointers.
    EXPECT_EQ(offersContent(&data),
              c.expected.has_value() || c.source == std::string("empty text"));
    // The assertion above has shown that both optionals agree, so past this line both can be
    // dereferenced.
    if (!read) continue;
    EXPECT_EQ(read->kind, c.expected->kind);
    EXPECT_EQ(read->bytes, c.expected->bytes);
    EXPECT_EQ(read->url, c.expected->url);
    EXPECT_EQ(read->title, c.expected->title);
  }
}

}  // namespace
}  // namespace tessel
