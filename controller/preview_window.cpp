#include "controller/preview_window.h"

#include <QCollator>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <vector>

#include "panel_view/look.h"
#include "platform/files.h"
#include "platform/preview.h"
#include "platform/preview_icons.h"

namespace tessel {
namespace {

constexpr int kRowSpacing = 9;
constexpr int kIconGap = 9;
constexpr QSize kRowIconSize{22, 22};
constexpr QMargins kListInsets{18, 16, 18, 16};  // left, top, right, bottom
constexpr qreal kTextSize = 14;

// Keeps a label's text shortened in the middle to whatever width the label
// has now, so that a long name shows its start and its extension. The full
// name stays in the tool tip.
class MiddleElision : public QObject {
 public:
  MiddleElision(QLabel* label, QString text) : QObject(label), label_(label), text_(std::move(text)) {
    label->setToolTip(text_);
    // The layout gives the label the row's remaining width instead of
    // widening the listing to the longest name.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) refresh();
    return false;
  }

 private:
  void refresh() {
    const QString shown =
        label_->fontMetrics().elidedText(text_, Qt::ElideMiddle, label_->contentsRect().width());
    if (shown != label_->text()) label_->setText(shown);
  }

  QLabel* label_;
  QString text_;
};

QLabel* messageLine(const QString& text) {
  QLabel* line = label(text, kTextSize, QFont::Normal, TextColor::mutedInk);
  line->setTextFormat(Qt::PlainText);
  // A long error description wraps rather than running out of the window.
  line->setWordWrap(true);
  return line;
}

QWidget* row(const files::Child& child, const QString& name) {
  auto* line = new QWidget;
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kIconGap);
  layout->addWidget(new IconView(iconForFile(child.path, child.isDirectory), kRowIconSize, line));
  QLabel* text = label(name, kTextSize, QFont::Normal, TextColor::ink);
  text->setTextFormat(Qt::PlainText);
  new MiddleElision(text, name);
  layout->addWidget(text, 1);
  return line;
}

struct Named {
  files::Child child;
  QString name;
};

// Case-insensitive with numbers by value ("file2" before "file10"); the
// stable sort keeps names that compare equal in the order they were listed.
void sortLikeFileManager(std::vector<Named>& items) {
  // Qt's collator compares code points in the C locale (LANG=C or C.UTF-8)
  // and ignores numeric mode there; English collation is the neutral order.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(items.begin(), items.end(), [&](const Named& a, const Named& b) {
    return collator.compare(a.name, b.name) < 0;
  });
}

}  // namespace

QScrollArea* folderPreview(const std::filesystem::path& folder, QRect bounds) {
  auto* scroll = new QScrollArea;
  scroll->setGeometry(bounds);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidgetResizable(true);

  // Qt's widgets already have their origin at the top left, so a plain
  // widget serves as the flipped document.
  auto* document = new QWidget;
  auto* list = new QVBoxLayout(document);
  list->setSpacing(kRowSpacing);
  list->setContentsMargins(kListInsets);
  list->setAlignment(Qt::AlignTop);

  auto listing = files::contentsOfDirectory(folder, /*skipHidden=*/true);
  if (!listing.ok()) {
    list->addWidget(messageLine(QString::fromStdString(listing.error().description)));
  } else if (listing.value().empty()) {
    list->addWidget(messageLine(QStringLiteral("This folder is empty.")));
  } else {
    std::vector<Named> items;
    items.reserve(listing.value().size());
    for (files::Child& child : listing.value()) {
      QString name = QFile::decodeName(child.path.filename().c_str());
      items.push_back({std::move(child), std::move(name)});
    }
    sortLikeFileManager(items);
    for (const Named& item : items) list->addWidget(row(item.child, item.name));
  }

  scroll->setWidget(document);
  return scroll;
}

std::unique_ptr<QWidget> makePreviewWindow(const ShelfEntry& entry) {
  // Titled, closable and resizable (the maximise button stands for the zoom
  // button), but not minimisable. CustomizeWindowHint makes the window manager
  // offer exactly these instead of Qt's default set.
  auto window = std::make_unique<QWidget>(
      nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(QFile::decodeName(files::lastPathComponent(entry.file()).c_str()));
  window->resize(kPreviewWindowSize);

  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  // No folder is a package on this platform: every folder gets the listing.
  if (entry.isFolder()) {
    layout->addWidget(folderPreview(entry.file(), QRect(QPoint(0, 0), kPreviewWindowSize)));
  } else {
    layout->addWidget(makeFilePreview(entry.file()));
  }
  return window;
}

}  // namespace tessel
