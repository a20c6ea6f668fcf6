// Text and source code, read-only, up to kTextPreviewLimit bytes.

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "preview/preview.h"
#include "platform/open_file.h"
#include "preview/viewers.h"

namespace tessel::preview {
namespace {

// Laying out one line costs time growing with the square of its length when it
// wraps (two minutes for a single 1 MiB line), so longer lines are broken into
// pieces of this many characters for display.
constexpr qsizetype kLongestLine = 10'000;

QString withLongLinesBroken(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / kLongestLine + 1);
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'\n') {
      lineStart = i + 1;
    } else if (i - lineStart >= kLongestLine && !c.isLowSurrogate()) {
      out.append(u'\n');
      lineStart = i;
    }
    out.append(c);
  }
  return out;
}

}  // namespace

Result<QWidget*> makeTextView(const fs::path& file, const QMimeType& type, QWidget* parent) {
  const auto input = openForReading(file);
  if (!input) return input.error();
  const qint64 total = input.value()->size();
  const QByteArray bytes = input.value()->read(kTextPreviewLimit);
  const bool truncated = total > bytes.size();

  // A byte-order mark names the encoding; without one we read UTF-8. The
  // decoder keeps a character cut at the limit to itself instead of showing
  // a replacement mark at the end.
  const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
  QStringDecoder decoder(encoding);
  QString text = decoder.decode(bytes);
  if (text.size() > kLongestLine) text = withLongLinesBroken(text);

  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* editor = new QPlainTextEdit(box);
  editor->setReadOnly(true);
  editor->setFrameShape(QFrame::NoFrame);
  // Selectable with the mouse only: no text cursor blinking in a viewer.
  editor->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (prefersMonospace(type)) {
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  } else {
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  }
  editor->document()->setDocumentMargin(10);
  editor->setPlainText(text);
  layout->addWidget(editor, 1);

  if (truncated) {
    const QLocale locale;
    auto* note = new QLabel(QStringLiteral("Only the first %1 bytes of this %2 file are shown.")
                                .arg(locale.toString(kTextPreviewLimit),
                                     locale.formattedDataSize(total, 1, QLocale::DataSizeSIFormat)),
                            box);
    note->setObjectName(QStringLiteral("truncationNote"));
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setContentsMargins(10, 6, 10, 6);
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  return box;
}

}  // namespace tessel::preview
