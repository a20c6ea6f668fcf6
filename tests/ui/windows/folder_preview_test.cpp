// The folder listing of the preview window: what it lists, in which order,
// with which icons, its messages, and how it follows the window's width.

#include <sys/stat.h>

#include <QAccessible>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

#include "windows/folder_listing.h"
#include "windows/preview_window.h"
#include "look/look.h"
#include "thumbnails/file_icons.h"
#include "tests/ui/preview/test_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::settle;
using test::tempPath;
using test::write;

// The default size for show() as well, so tests that don't pass a width lay the listing out in 560
// by 420 pixels.
constexpr QRect kBounds{0, 0, 560, 420};

class FolderPreviewTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test writes to a folder that was
  // never made.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Asking twice for one name gives the same folder with its old contents, since create_directory
  // does not fail on an existing directory. Tests that need an empty one use a name of their own.
  fs::path folder(const char* name) {
    const fs::path path = tempPath(dir_) / name;
    fs::create_directory(path);
    return path;
  }

  // The listing as the window holds it, laid out at the window's size.
  QScrollArea* show(const fs::path& path, QSize size = kBounds.size()) {
    // This deletes the window of an earlier call together with its scroll area and listing, so
    // pointers obtained from a previous show() must not be used after the next one.
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    // Without margins the scroll area fills the window, so resizing the window directly sets the
    // width the listing has to work with.
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = folderPreview(path, kBounds);
    layout->addWidget(scroll);
    window_->resize(size);
    window_->show();
    settle();
    return scroll;
  }

  // Null when the document holds a message line instead of rows, which the tests use to tell the
  // two apart. The listing still belongs to the window.
  static FolderListing* rows(const QScrollArea* scroll) {
    return scroll->widget()->findChild<FolderListing*>();
  }

  // The full names of the rows from the top, or the message line's text.
  static QStringList lines(const QScrollArea* scroll) {
    // With neither a listing nor a single label the result is an empty list, so a comparison fails
    // instead of dereferencing null.
    if (const FolderListing* listing = rows(scroll)) return listing->names();
    const QLabel* message = onlyLabel(scroll);
    return message ? QStringList{message->text()} : QStringList{};
  }

  // A name far too long for a narrow window, and a short one after it.
  static inline const QString kLongName = QStringLiteral(
      "An extraordinarily long file name that will never fit in a narrow window at all, not "
      "even close.pdf");
  QScrollArea* showLongAndShort(QSize size) {
    // “An…” sorts before “short.txt”, so the long name is row 0 and the short one row 1; callers
    // rely on these indices.
    const fs::path path = folder("long");
    write(path / kLongName.toStdString(), "x");
    write(path / "short.txt", "x");
    return show(path, size);
  }

  // A row's rectangle in the document's coordinates.
  static QRect inDocument(const QScrollArea* scroll, const QRect& rect) {
    // Only the corner needs mapping, because moving between parent and child widgets changes no
    // sizes. A row at (0, 0) in a listing placed at (18, 16) comes out at (18, 16).
    return QRect(rows(scroll)->mapTo(scroll->widget(), rect.topLeft()), rect.size());
  }

  // Null for several labels as well as for none, so a non-null result also proves that nothing
  // else is written beside the message.
  static const QLabel* onlyLabel(const QScrollArea* scroll) {
    const auto labels = scroll->widget()->findChildren<QLabel*>();
    return labels.size() == 1 ? labels.front() : nullptr;
  }

  // Declared before window_ and therefore destroyed after it: the window is gone before its
  // folder's owner is.
  test::TemporaryFolder dir_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(FolderPreviewTest, ScrollAreaHasTheBoundsAndAlwaysShowsItsVerticalScrollBar) {
  const QRect bounds(5, 6, 300, 200);
  // No parent takes this scroll area and no layout moves it, so the test owns it and sees the
  // geometry exactly as folderPreview set it.
  std::unique_ptr<QScrollArea> scroll(folderPreview(folder("empty"), bounds));
  EXPECT_EQ(scroll->geometry(), bounds);
  EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(scroll->widgetResizable());
  // The order is left, top, right, bottom. The 18 and 16 in the position checks of the later tests
  // are these insets.
  const QMargins insets = scroll->widget()->layout()->contentsMargins();
  EXPECT_EQ(insets, QMargins(18, 16, 18, 16));
}

TEST_F(FolderPreviewTest, NamesAreSortedLikeAFileManagerSortsThem) {
  // Digits count as numbers (2 before 10), case is ignored, and folders are mixed in with files:
  // “a folder” comes between “A” and “b” and is not moved to the top.
  const struct {
    QStringList names;
    QStringList expected;
  } cases[] = {
      {{"file10", "File2", "file1"}, {"file1", "File2", "file10"}},
      {{"b", "A", "c.txt", "a folder"}, {"A", "a folder", "b", "c.txt"}},
      {{"x100", "x9", "x20"}, {"x9", "x20", "x100"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.join(", ").toStdString());
    // Each case gets its own folder, case0, case1 and so on, so the names of one don't appear in
    // the listing of the next.
    const fs::path path = folder(("case" + std::to_string(n++)).c_str());
    for (const QString& name : c.names) {
      // In these cases a space in the name marks the entry to create as a folder.
      if (name.contains(' ')) {
        fs::create_directory(path / name.toStdString());
      } else {
        write(path / name.toStdString(), "x");
      }
    }
    EXPECT_EQ(lines(show(path)), c.expected);
  }
}

TEST_F(FolderPreviewTest, NamesThatCompareEqualKeepTheOrderOfTheListing) {
  const fs::path path = folder("ties");
  // Names differing only in case compare equal; their order is the one the
  // file system lists them in, whatever that is.
  for (const char* name : {"readme", "README", "ReadMe", "Readme"}) write(path / name, "x");
  QStringList listed;
  for (const auto& entry : fs::directory_iterator(path)) {
    listed.append(QString::fromStdString(entry.path().filename().string()));
  }
  // Added only after the order was read, so listed holds just the four tied names. These two sort
  // before and after the ties and show that the sort did run around them.
  write(path / "a", "x");
  write(path / "z", "x");
  EXPECT_EQ(lines(show(path)), QStringList{"a"} + listed + QStringList{"z"});
}

TEST_F(FolderPreviewTest, MessageLineTakesTheListsPlace) {
  const fs::path hiddenOnly = folder("hidden-only");
  // Both entries start with a dot, so the folder has contents on disk but none to list, and gets
  // the same message as an empty one.
  write(hiddenOnly / ".secret", "x");
  fs::create_directory(hiddenOnly / ".config");
  const fs::path aFile = write(tempPath(dir_) / "plain.txt", "x");
  const struct {
    fs::path path;
    const char* message;
  } cases[] = {
      {folder("empty"), "This folder is empty."},
      {hiddenOnly, "This folder is empty."},
      {tempPath(dir_) / "gone", "“gone” couldn’t be opened because it doesn’t exist."},
      {aFile, "“plain.txt” couldn’t be opened: Not a directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const QScrollArea* scroll = show(c.path);
    EXPECT_EQ(rows(scroll), nullptr);
    const QLabel* line = onlyLabel(scroll);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QString::fromUtf8(c.message));
    EXPECT_EQ(line->foregroundRole(), QPalette::PlaceholderText);  // the muted ink
  }
}

TEST_F(FolderPreviewTest, UnreadableFolderShowsWhyAsItsOnlyLine) {
  // In this style the child process starts the test program anew and runs this test from its
  // beginning up to EXPECT_EXIT, rather than continuing from a bare fork of a process that may
  // have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path locked = folder("locked");
  write(locked / "inside", "x");
  // The file inside has to be written first, as mode 0 would deny that too. Root is not held back
  // by these bits, which is why the listing is made under another user.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // The other user must be able to pass through the parent folder; otherwise the failure would
  // come from there and not from the locked folder.
  ASSERT_EQ(::chmod(tempPath(dir_).c_str(), 0755), 0);
  const test::ChildFoldersInside inside(dir_);
  // The change of user stays in the child. Expectations failing there would not reach this
  // process, so the exit code carries the result: 0 only if the single line exists and has the
  // exact text.
  EXPECT_EXIT(
      {
        test::becomeNobody();
        const QLabel* line = onlyLabel(show(locked));
        _exit(line && line->text() == QStringLiteral("“locked” couldn’t be opened because you "
                                                     "don’t have permission to access it.")
                  ? 0
                  : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FolderPreviewTest, ThousandsOfEntriesScrollInOneColumn) {
  constexpr int kCount = 5000;
  const fs::path path = folder("many");
  // Counting from 1 puts “item i+1” in row i. Sorted as plain text, “item 10” would follow “item
  // 1” directly; here it has to be in row 9.
  for (int i = 1; i <= kCount; ++i) write(path / ("item " + std::to_string(i)), "");

  QScrollArea* scroll = show(path);
  const QStringList names = lines(scroll);
  ASSERT_EQ(names.size(), kCount);
  EXPECT_EQ(names.front(), QLatin1String("item 1"));
  EXPECT_EQ(names.at(1), QLatin1String("item 2"));
  EXPECT_EQ(names.at(9), QLatin1String("item 10"));
  EXPECT_EQ(names.back(), QLatin1String("item 5000"));

  // One column from the top inset down: icon, 9 pixels, name; 9 pixels
  // between rows; the bottom inset after the last.
  const FolderListing* listing = rows(scroll);
  // The height depends on the font, so it is taken from the first row and the others are checked
  // against it. It can't be less than the icon's 22 pixels.
  const int height = listing->rowRect(0).height();
  EXPECT_GE(height, 22);
  for (int i : {0, 1, 2, 2500, kCount - 1}) {
    SCOPED_TRACE(i);
    const QRect row = inDocument(scroll, listing->rowRect(i));
    // With a height of 22, for example, row 2 would start at 16 + 2 * 31 = 78.
    EXPECT_EQ(row.topLeft(), QPoint(18, 16 + i * (height + 9)));
    EXPECT_EQ(row.height(), height);
    const QRect icon = inDocument(scroll, listing->iconRect(i));
    EXPECT_EQ(icon.size(), QSize(22, 22));
    EXPECT_EQ(icon.left(), 18);
    EXPECT_TRUE(row.contains(icon));
    EXPECT_EQ(inDocument(scroll, listing->nameRect(i)).left(), 18 + 22 + 9);
  }
  const QRect last = inDocument(scroll, listing->rowRect(kCount - 1));
  // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1 before the inset
  // of 16.
  EXPECT_EQ(scroll->widget()->height(), last.bottom() + 1 + 16);

  QScrollBar* bar = scroll->verticalScrollBar();
  EXPECT_EQ(bar->maximum(), scroll->widget()->height() - scroll->viewport()->height());
  bar->setValue(bar->maximum());
  settle();
  // Scrolled to the end, the document's top lies above the viewport by the full range, so its last
  // row and bottom inset are in view.
  EXPECT_EQ(scroll->widget()->mapTo(scroll->viewport(), QPoint(0, 0)).y(), -bar->maximum());
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
}

TEST_F(FolderPreviewTest, RowsShowTheIconOfTheirTypeByNameWithoutOpeningTheFiles) {
  const fs::path path = folder("types");
  fs::create_directory(path / "Holiday");
  write(path / "notes.txt", "hello");
  write(path / "report", "%PDF-1.4\n");  // a PDF by content, but not by name

  const FolderListing* listing = rows(show(path));
  ASSERT_NE(listing, nullptr);
  ASSERT_EQ(listing->names(), (QStringList{"Holiday", "notes.txt", "report"}));
  const QMimeDatabase types;
  const char* const expected[] = {"inode/directory", "text/plain", "application/octet-stream"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i]);
    const QIcon icon = listing->icon(i);
    EXPECT_FALSE(icon.isNull());
    // QIcon has no equality operator, so the icons are compared by theme name. “report” would have
    // the PDF icon here if its content had been read.
    EXPECT_EQ(icon.name(), iconForMimeType(types.mimeTypeForName(expected[i])).name());
  }
}

TEST_F(FolderPreviewTest, RowsArePaintedWithTheIconAndTheNameInTheInk) {
  const fs::path path = folder("paint");
  write(path / "notes.txt", "hello");
  QScrollArea* scroll = show(path);
  FolderListing* listing = rows(scroll);
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(listing->font().pixelSize(), 14);
  EXPECT_EQ(listing->font().weight(), QFont::Normal);

  QImage image(listing->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, so each pixel that is no longer
  // transparent was painted by the listing itself.
  listing->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  const auto painted = [&](const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
  };
  const QRect icon = listing->iconRect(0);
  // Icons have transparent parts, so a quarter of the area is enough: more than 121 of 484 pixels
  // for a 22 by 22 icon.
  EXPECT_GT(painted(icon), icon.width() * icon.height() / 4);
  // Text is antialiased: its darkest pixels are the ink itself.
  const QColor ink = textColor(TextColor::ink, listing->palette());
  const QRect name = listing->nameRect(0);
  int inked = 0;
  for (int y = name.top(); y <= name.bottom(); ++y) {
    for (int x = name.left(); x <= name.right(); ++x) {
      const QColor pixel = QColor::fromRgba(image.pixel(x, y));
      inked += pixel.alpha() == 255 && pixel.rgb() == ink.rgb();
    }
  }
  EXPECT_GT(inked, 5);
  // Nothing beyond the last row: the listing is exactly as tall as its rows.
  EXPECT_EQ(listing->height(), listing->rowRect(0).height());
}

TEST_F(FolderPreviewTest, RowsCarryTheirFullNamesForToolTipsAndAssistiveTechnology) {
  FolderListing* listing = rows(showLongAndShort({300, 300}));
  ASSERT_NE(listing, nullptr);
  const QString& name = kLongName;
  // If the name fitted, the tool tip would equal the visible text and prove nothing about the full
  // name.
  ASSERT_NE(listing->shownName(0), name);

  // Sent directly, so the test doesn't have to wait for the pointer to rest on the row. The event
  // needs the position both in the widget and on the screen.
  QHelpEvent help(QEvent::ToolTip, listing->rowRect(0).center(),
                  listing->mapToGlobal(listing->rowRect(0).center()));
  QCoreApplication::sendEvent(listing, &help);
  EXPECT_EQ(QToolTip::text(), name);
  // The tool tip is shared by the whole process and would otherwise stay for later tests.
  QToolTip::hideText();

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(listing);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* row = list->child(i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), listing->names().at(i));
    EXPECT_EQ(row->parent(), list);
    EXPECT_EQ(list->indexOfChild(row), i);
    EXPECT_EQ(list->child(i), row);  // made once, then found again
    // Accessible rectangles are in screen coordinates, which is also what childAt() takes, so the
    // center needs no mapping.
    const QRect frame = row->rect();
    EXPECT_EQ(list->childAt(frame.center().x(), frame.center().y()), row);
  }
  EXPECT_EQ(list->child(2), nullptr);
}

TEST_F(FolderPreviewTest, LongNamesAreShortenedInTheMiddleAndFollowTheWidth) {
  const QString& name = kLongName;
  QScrollArea* scroll = showLongAndShort({300, 300});
  const FolderListing* listing = rows(scroll);
  ASSERT_NE(listing, nullptr);
  ASSERT_EQ(listing->names(), (QStringList{name, "short.txt"}));
  // A copy of the text, kept to compare with the wider one after the resize.
  const QString narrow = listing->shownName(0);
  EXPECT_NE(narrow, name);
  EXPECT_TRUE(narrow.startsWith(QStringLiteral("An extra"))) << narrow.toStdString();
  EXPECT_TRUE(narrow.endsWith(QStringLiteral("close.pdf"))) << narrow.toStdString();
  EXPECT_TRUE(narrow.contains(QChar(0x2026)));
  EXPECT_EQ(listing->shownName(1), QLatin1String("short.txt"));
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);

  // The same listing is resized, not built again, so the shortening has to be worked out anew from
  // the full name.
  window_->resize(460, 300);
  settle();
  const QString wider = listing->shownName(0);
  EXPECT_GT(wider.size(), narrow.size());
  EXPECT_TRUE(wider.endsWith(QStringLiteral("close.pdf")));
  // The name reaches from after the icon to the inset at the right edge.
  const QRect frame = inDocument(scroll, listing->nameRect(0));
  EXPECT_EQ(frame.left(), 18 + 22 + 9);
  // The name gets what is left of the width after 49 pixels on the left and 18 on the right: a
  // document 400 wide would leave 333.
  EXPECT_EQ(frame.right() + 1, scroll->widget()->width() - 18);
  EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());

  window_->resize(1400, 300);
  settle();
  // Once there is room the full name returns without an ellipsis, so shortening never altered the
  // stored name.
  EXPECT_EQ(listing->shownName(0), name);
}

}  // namespace
}  // namespace tessel
