#include "panel_view/content_drop.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>

namespace tessel {
namespace {

// In the order they are tried: a named format before the catch-all.
constexpr const char* kImageFormats[] = {
    "image/png",  "image/jpeg", "image/gif",  "image/webp",
    "image/avif", "image/bmp",  "image/tiff", "application/octet-stream"};
constexpr const char* kMozUrl = "text/x-moz-url";
constexpr const char* kNetscapeUrl = "_NETSCAPE_URL";
constexpr const char* kUriList = "text/uri-list";
// Firefox's name for the file an image drag would save as.
constexpr const char* kMozFileName = "application/x-moz-file-promise-dest-filename";

// Asked even when formats() does not list it: Qt lists Mozilla's
// text/x-moz-url as text/uri-list, yet hands its own bytes when asked.
QByteArray formatData(const QMimeData* data, const char* format) {
  return data->data(QLatin1String(format));
}

// Mozilla's formats are UTF-16 (little-endian, as X11 carries them), some
// sources send UTF-8: a zero second byte tells.
QString mozText(const QByteArray& bytes) {
  const bool byteOrderMark = bytes.startsWith("\xff\xfe");
  if (bytes.size() >= 2 && (bytes.at(1) == '\0' || byteOrderMark)) {
    QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
  }
  return QString::fromUtf8(bytes);
}

struct Link {
  std::string url;
  std::string title;
};

// "address\ntitle"; a list names one address per line, comments start "#".
std::optional<Link> firstWebLink(const QString& text, bool withTitle) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (qsizetype k = 0; k < lines.size(); ++k) {
    const QString url = lines.at(k).trimmed();
    if (url.isEmpty() || url.startsWith(QLatin1Char('#'))) continue;
    const std::string bytes = url.toStdString();
    if (!isWebLink(bytes)) return std::nullopt;
    std::string title;
    if (withTitle && k + 1 < lines.size()) title = lines.at(k + 1).trimmed().toStdString();
    return Link{bytes, title};
  }
  return std::nullopt;
}

std::optional<Link> readLink(const QMimeData* data) {
  if (auto link = firstWebLink(mozText(formatData(data, kMozUrl)), true)) return link;
  if (auto link = firstWebLink(QString::fromUtf8(formatData(data, kNetscapeUrl)), true))
    return link;
  return firstWebLink(QString::fromUtf8(formatData(data, kUriList)), false);
}

// The first address the data names, of any scheme. Qt on X11 hands
// Chromium's text/x-moz-url over as text/uri-list.
std::string sourceAddress(const QMimeData* data) {
  const QString lists[] = {mozText(formatData(data, kMozUrl)),
                           QString::fromUtf8(formatData(data, kUriList)),
                           QString::fromUtf8(formatData(data, kNetscapeUrl))};
  for (const QString& list : lists) {
    for (const QString& line : list.split(QLatin1Char('\n'))) {
      const QString url = line.trimmed();
      if (!url.isEmpty() && !url.startsWith(QLatin1Char('#'))) return url.toStdString();
    }
  }
  // A copied image often says where it came from only in its HTML.
  static const QRegularExpression source(
      QStringLiteral(R"(<img\b[^>]*\bsrc\s*=\s*["']([^"']+)["'])"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch found = source.match(mozText(formatData(data, "text/html")));
  if (found.hasMatch()) return found.captured(1).trimmed().toStdString();
  return {};
}

std::optional<DroppedContent> readImage(const QMimeData* data) {
  for (const char* format : kImageFormats) {
    QByteArray bytes = formatData(data, format);
    if (imageExtension(std::string_view(bytes.constData(), bytes.size())).empty()) continue;
    DroppedContent image;
    image.kind = DroppedContent::Kind::image;
    image.bytes = bytes.toStdString();
    image.title = mozText(formatData(data, kMozFileName)).toStdString();
    // Where it came from names it when nothing else does; any address will
    // do for that, a file's too.
    image.url = sourceAddress(data);
    return image;
  }
  return std::nullopt;
}

// Text of its own, not QMimeData::hasText(), which counts a list of
// addresses as text too. A drag that names addresses the shelf does not
// keep (another host's files, other schemes) has no text of its own either:
// Qt offers every list as text/plain as well.
bool hasPlainText(const QMimeData* data) {
  if (!data->hasFormat(QStringLiteral("text/plain")) &&
      !data->hasFormat(QStringLiteral("text/plain;charset=utf-8")))
    return false;
  if (!data->hasFormat(QLatin1String(kUriList))) return true;
  const QString list = QString::fromUtf8(formatData(data, kUriList));
  for (const QString& line : list.split(QLatin1Char('\n'))) {
    const QString url = line.trimmed();
    if (!url.isEmpty() && !url.startsWith(QLatin1Char('#'))) return false;
  }
  return true;
}

}  // namespace

bool offersContent(const QMimeData* data) {
  if (!data) return false;
  for (const char* format : kImageFormats) {
    if (data->hasFormat(QLatin1String(format))) return true;
  }
  return hasPlainText(data) || readLink(data).has_value();
}

std::optional<DroppedContent> readDroppedContent(const QMimeData* data) {
  if (!data) return std::nullopt;
  if (std::optional<DroppedContent> image = readImage(data)) return image;
  if (std::optional<Link> link = readLink(data)) {
    DroppedContent content;
    content.kind = DroppedContent::Kind::link;
    content.url = std::move(link->url);
    content.title = std::move(link->title);
    if (content.title.empty())
      content.title = mozText(formatData(data, "text/x-moz-url-desc")).trimmed().toStdString();
    return content;
  }
  if (hasPlainText(data)) {
    DroppedContent text;
    text.kind = DroppedContent::Kind::text;
    // GTK hands text/plain over with the CRLF line ends of MIME text; a
    // text file here ends its lines in LF.
    QString plain = data->text();
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.bytes = plain.toStdString();
    if (!text.bytes.empty()) return text;
  }
  return std::nullopt;
}

}  // namespace tessel
