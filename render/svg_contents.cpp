#include "render/svg_contents.h"

#include <zlib.h>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tessel::render::core {
namespace {

bool isGzip(const QByteArray& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

std::optional<QByteArray> inflated(const QByteArray& compressed) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = uInt(compressed.size());
  QByteArray out;
  char chunk[65536];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    if (out.size() > kMaxSvgBytes) break;
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;  // cut short
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END || out.size() > kMaxSvgBytes) return std::nullopt;
  return out;
}

// What an <image> draws comes from its own file only when every reference it
// has (xlink:href, href, whatever the prefix) is a data: URL.
bool drawsFromOutside(const QXmlStreamReader& reader) {
  for (const QXmlStreamAttribute& attribute : reader.attributes()) {
    const QStringView name = attribute.qualifiedName();
    const qsizetype colon = name.lastIndexOf(u':');
    if (name.mid(colon + 1) != u"href") continue;
    if (!attribute.value().trimmed().startsWith(u"data:")) return true;
  }
  return false;
}

}  // namespace

std::optional<QByteArray> selfContainedSvg(const QByteArray& document) {
  std::optional<QByteArray> text = document;
  if (isGzip(document)) text = inflated(document);
  if (!text || text->size() > kMaxSvgBytes) return std::nullopt;

  // Names as written, prefixes and namespace declarations included, so that
  // what is written out reads as the original did.
  QXmlStreamReader reader(*text);
  reader.setNamespaceProcessing(false);
  QByteArray out;
  QXmlStreamWriter writer(&out);
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartDocument:
        writer.writeStartDocument();
        break;
      case QXmlStreamReader::EndDocument:
        writer.writeEndDocument();
        break;
      case QXmlStreamReader::StartElement:
        if (reader.name() == u"image" || reader.name().endsWith(u":image")) {
          if (drawsFromOutside(reader)) {
            reader.skipCurrentElement();
            break;
          }
        }
        writer.writeStartElement(reader.qualifiedName().toString());
        for (const QXmlStreamAttribute& attribute : reader.attributes())
          writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        break;
      case QXmlStreamReader::EndElement:
        writer.writeEndElement();
        break;
      case QXmlStreamReader::Characters:
        if (reader.isCDATA()) {
          writer.writeCDATA(reader.text().toString());
        } else {
          writer.writeCharacters(reader.text().toString());
        }
        break;
      default:
        // Processing instructions (a style sheet named by its path),
        // comments, the DTD, entity references left unresolved: none of
        // them is drawn.
        break;
    }
  }
  if (reader.hasError()) return std::nullopt;
  return out;
}

}  // namespace tessel::render::core
