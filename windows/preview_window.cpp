#include "windows/preview_window.h"

#include <QCloseEvent>
#include <QCollator>
#include <QCollatorSortKey>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "windows/folder_listing.h"
#include "look/look.h"
#include "thumbnails/file_icons.h"
#include "platform/files/files.h"
#include "preview/preview.h"

namespace tessel {
namespace {

constexpr QMargins kListInsets{18, 16, 18, 16};  // left, top, right, bottom

QLabel* messageLine(const QString& text) {
  QLabel* line = label(text, FolderListing::kTextSize, QFont::Normal, TextColor::mutedInk);
  line->setTextFormat(Qt::PlainText);
  // A long error description wraps rather than running out of the window.
  line->setWordWrap(true);
  return line;
}

// The icons of the listed entries, asked for only as rows are painted: even
// by name alone, a name without a known extension takes about 0.2 ms to type
// (it goes through every pattern of the MIME database), too much to spend on
// thousands of rows nobody scrolls to. By name, because a listing must not
// open each of its files; one icon per type, shared.
FolderListing::IconFor iconsFor(std::shared_ptr<const std::vector<files::Child>> children) {
  auto icons = std::make_shared<QHash<QString, QIcon>>();
  return [children = std::move(children), icons = std::move(icons)](int row) {
    const files::Child& child = children->at(size_t(row));
    const QMimeType type = fileType(child.path, TypeFrom::name, child.isDirectory);
    auto icon = icons->find(type.name());
    if (icon == icons->end()) icon = icons->insert(type.name(), iconForMimeType(type));
    return *icon;
  };
}

struct Named {
  files::Child child;
  QString name;
  QCollatorSortKey key;
};

// Case-insensitive with numbers by value ("file2" before "file10"); the
// stable sort keeps names that compare equal in the order they were listed.
std::vector<Named> sortedLikeFileManager(std::vector<files::Child> children) {
  // Qt's collator compares code points in the C locale (LANG=C or C.UTF-8)
  // and ignores numeric mode there; English collation is the neutral order.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Sort keys compare as the collator does, but each name is analysed once
  // instead of in every one of the n log n comparisons.
  std::vector<Named> items;
  items.reserve(children.size());
  for (files::Child& child : children) {
    QString name = QFile::decodeName(child.path.filename().c_str());
    QCollatorSortKey key = collator.sortKey(name);
    items.push_back({std::move(child), std::move(name), std::move(key)});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Named& a, const Named& b) { return a.key.compare(b.key) < 0; });
  return items;
}

}  // namespace

QScrollArea* folderPreview(const std::filesystem::path& folder, QRect bounds) {
  auto* scroll = new QScrollArea;
  scroll->setGeometry(bounds);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidgetResizable(true);

  auto* document = new QWidget;
  auto* list = new QVBoxLayout(document);
  list->setContentsMargins(kListInsets);
  list->setAlignment(Qt::AlignTop);

  auto listing = files::contentsOfDirectory(folder, /*skipHidden=*/true);
  if (!listing.ok()) {
    list->addWidget(messageLine(QString::fromStdString(listing.error().description)));
  } else if (listing.value().empty()) {
    list->addWidget(messageLine(QStringLiteral("This folder is empty.")));
  } else {
    std::vector<Named> items = sortedLikeFileManager(std::move(listing.value()));
    QStringList names;
    names.reserve(qsizetype(items.size()));
    auto children = std::make_shared<std::vector<files::Child>>();
    children->reserve(items.size());
    for (Named& item : items) {
      names.append(std::move(item.name));
      children->push_back(std::move(item.child));
    }
    list->addWidget(new FolderListing(std::move(names), iconsFor(std::move(children))));
  }

  scroll->setWidget(document);
  return scroll;
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted()) emit previewClosed();
}

std::unique_ptr<PreviewWindow> makePreviewWindow(const ShelfEntry& entry) {
  // Titled, closable and resizable (the maximise button stands for the zoom
  // button), but not minimisable. CustomizeWindowHint makes the window manager
  // offer exactly these instead of Qt's default set.
  auto window = std::make_unique<PreviewWindow>(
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
