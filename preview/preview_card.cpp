// The information card for files no viewer shows: icon, name, kind, size,
// date of change, and the reason when the file could not be read.

#include <sys/stat.h>

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "thumbnails/file_icons.h"
#include "thumbnails/icon_view.h"
#include "preview/viewers.h"

namespace tessel::preview {
namespace {

constexpr int kIconSize = 128;

QLabel* text(const QString& content, QWidget* parent, bool muted) {
  auto* line = new QLabel(content, parent);
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  line->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // PlaceholderText is the palette's muted text colour; taking it by role
  // follows a change of appearance without any code of ours.
  if (muted) line->setForegroundRole(QPalette::PlaceholderText);
  return line;
}

QString modifiedText(const struct stat& info) {
  const QDateTime when = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
  const QLocale locale;
  return locale.toString(when.date(), QLocale::LongFormat) + QStringLiteral(", ") +
         locale.toString(when.time(), QLocale::ShortFormat);
}

}  // namespace

QString sizeText(qint64 bytes) {
  const QLocale locale;
  if (bytes == 1) return QStringLiteral("1 byte");
  const QString exact = locale.toString(bytes) + QStringLiteral(" bytes");
  if (bytes < 1000) return exact;
  return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat) + QStringLiteral(" (") +
         exact + QStringLiteral(")");
}

QWidget* makeInfoCard(const fs::path& file, const QMimeType& type,
                      const std::optional<QString>& reason, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("infoCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(10);
  column->addStretch(1);

  auto* icon = new IconView(iconForMimeType(type), QSize(kIconSize, kIconSize), card);
  column->addWidget(icon, 0, Qt::AlignHCenter);

  QLabel* name = text(displayName(file), card, false);
  name->setObjectName(QStringLiteral("name"));
  QFont bold = name->font();
  bold.setPointSizeF(bold.pointSizeF() * 1.4);
  bold.setWeight(QFont::DemiBold);
  name->setFont(bold);
  name->setAlignment(Qt::AlignHCenter);
  column->addWidget(name);

  // Kind and, when the file itself (or the link) can be examined, its size and
  // date. lstat lets a dangling link still show when it was made.
  auto* details = new QGridLayout;
  details->setHorizontalSpacing(8);
  details->setVerticalSpacing(4);
  auto addRow = [&](const QString& caption, const QString& value, const char* id) {
    const int row = details->rowCount();
    QLabel* left = text(caption, card, true);
    left->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QLabel* right = text(value, card, false);
    right->setObjectName(QString::fromLatin1(id));
    details->addWidget(left, row, 0);
    details->addWidget(right, row, 1);
  };
  addRow(QStringLiteral("Kind"), type.comment(), "kind");
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 || ::lstat(file.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) addRow(QStringLiteral("Size"), sizeText(info.st_size), "size");
    addRow(QStringLiteral("Modified"), modifiedText(info), "modified");
  }
  details->setColumnStretch(0, 1);
  details->setColumnStretch(1, 1);
  column->addLayout(details);

  if (reason) {
    QLabel* why = text(*reason, card, true);
    why->setObjectName(QStringLiteral("reason"));
    why->setAlignment(Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(why);
  }
  column->addStretch(1);
  return card;
}

}  // namespace tessel::preview
