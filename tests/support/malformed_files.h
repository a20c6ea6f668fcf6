#pragma once

// Small files that break their readers, made byte by byte: PDF documents
// whose page tree loops (QtPdf then spins for ever), a flate bomb (half a
// kilobyte per megabyte it inflates to), and damaged PNG, JPEG, GIF and WebP
// images. Written here, never by Qt's own writers, so that making them loads
// no image plugin into the test.

#include <zlib.h>

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace tessel::test {

// A PDF of the given objects (numbered from 1, the first the catalogue) with
// a correct cross-reference table.
inline QByteArray pdfOf(const QList<QByteArray>& objects) {
  QByteArray out = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    offsets.append(out.size());
    out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype table = out.size();
  out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const qsizetype offset : offsets) {
    out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
  return out;
}

inline QByteArray pdfStream(const QByteArray& data, const QByteArray& extra = {}) {
  return "<< /Length " + QByteArray::number(data.size()) + extra + " >>\nstream\n" + data +
         "\nendstream";
}

// A square black on a 200 × 300 point page: the document the damaged ones
// are variations of.
inline QByteArray wellFormedPdf() {
  return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>",
                pdfStream("0 0 0 rg 10 10 100 100 re f")});
}

// The page tree's root is its own child.
inline QByteArray selfLoopPdf() {
  return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                pdfStream("0 0 0 rg 10 10 100 100 re f")});
}

// Two page-tree nodes, each the other's child: 2 -> 5 -> 2.
inline QByteArray twoNodeLoopPdf() {
  return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                pdfStream("0 0 0 rg 10 10 100 100 re f"),
                "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"});
}

// One page whose content stream inflates from about 500 KB to 512 MiB of
// spaces.
inline QByteArray flateBombPdf() {
  z_stream zs{};
  deflateInit(&zs, 9);
  const QByteArray spaces(1 << 20, ' ');
  QByteArray packed;
  char buffer[1 << 16];
  for (int megabyte = 0; megabyte < 512; ++megabyte) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(spaces.constData()));
    zs.avail_in = uInt(spaces.size());
    const int flush = megabyte == 511 ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer);
      zs.avail_out = sizeof buffer;
      deflate(&zs, flush);
      packed.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                pdfStream(packed, " /Filter /FlateDecode")});
}

inline QByteArray bigEndian32(quint32 value) {
  QByteArray out(4, '\0');
  qToBigEndian(value, out.data());
  return out;
}

inline QByteArray littleEndian32(quint32 value) {
  QByteArray out(4, '\0');
  qToLittleEndian(value, out.data());
  return out;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type, 4) + data;
  const auto crc =
      quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
  return bigEndian32(quint32(data.size())) + body + bigEndian32(crc);
}

// 512 × 512 RGBA whose pixel data ends a third of the way through its
// IDAT chunk, and no IEND.
inline QByteArray truncatedPng() {
  constexpr int side = 512;
  const QByteArray rows(side * (1 + side * 4), '\0');
  // qCompress puts the length before the zlib stream.
  const QByteArray pixels = qCompress(rows, 9).mid(4);
  const QByteArray header = bigEndian32(side) + bigEndian32(side) + QByteArray("\x08\x06\0\0\0", 5);
  QByteArray idat = pngChunk("IDAT", pixels);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + idat.left(idat.size() / 3);
}

// A baseline JPEG whose Huffman table claims more codes than there can be.
inline QByteArray bogusHuffmanJpeg() {
  QByteArray out("\xff\xd8", 2);
  out += QByteArray("\xff\xdb\x00\x43\x00", 5) + QByteArray(64, '\x01');          // quantisation
  out += QByteArray("\xff\xc0\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13);  // 16 × 16 grey
  out += QByteArray("\xff\xc4\x00\x23\x00", 5) + QByteArray(16, '\xff') + QByteArray(16, '\x01');
  out += QByteArray("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10) + QByteArray(32, '\x55');
  out += QByteArray("\xff\xd9", 2);
  return out;
}

// A GIF whose screen and only image are 8000 × 8000, with a few bytes of
// picture data.
inline QByteArray oversizedGif() {
  QByteArray out = "GIF89a";
  out += QByteArray("\x40\x1f\x40\x1f\x80\x00\x00", 7);  // 8000 × 8000, two colours
  out += QByteArray("\x00\x00\x00\xff\xff\xff", 6);
  out += QByteArray("\x2c\x00\x00\x00\x00\x40\x1f\x40\x1f\x00", 10);
  out += QByteArray("\x02\x02\x4c\x01\x00", 5);  // the picture stops here
  return out;
}

// A lossless WebP claiming 8000 × 8000 with nothing but garbage after its
// header.
inline QByteArray garbledWebp() {
  constexpr quint32 side = 8000;
  const quint32 bits = (side - 1) | ((side - 1) << 14) | (1u << 28);
  const QByteArray vp8l = QByteArray("\x2f", 1) + littleEndian32(bits) + QByteArray(32, '\xff');
  const QByteArray body = "WEBPVP8L" + littleEndian32(quint32(vp8l.size())) + vp8l;
  return "RIFF" + littleEndian32(quint32(body.size())) + body;
}

}  // namespace tessel::test
