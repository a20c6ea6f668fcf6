// The folder listing of the preview window: what it lists, in which order,
// its messages, and how it follows the window's width.

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

#include "controller/preview_window.h"
#include "test_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::settle;
using test::tempPath;
using test::write;

constexpr QRect kBounds{0, 0, 560, 420};

class FolderPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  fs::path folder(const char* name) {
    const fs::path path = tempPath(dir_) / name;
    fs::create_directory(path);
    return path;
  }

  // The listing as the window holds it, laid out at the window's size.
  QScrollArea* show(const fs::path& path, QSize size = kBounds.size()) {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = folderPreview(path, kBounds);
    layout->addWidget(scroll);
    window_->resize(size);
    window_->show();
    settle();
    return scroll;
  }

  // The full names of the rows from the top, or the message line's text.
  static QStringList lines(const QScrollArea* scroll) {
    QStringList names;
    const auto* list = scroll->widget()->layout();
    for (int i = 0; i < list->count(); ++i) {
      const QWidget* item = list->itemAt(i)->widget();
      const auto* text = qobject_cast<const QLabel*>(item);
      if (!text) text = item->findChild<QLabel*>();
      names.append(text->toolTip().isEmpty() ? text->text() : text->toolTip());
    }
    return names;
  }

  static const QLabel* onlyLabel(const QScrollArea* scroll) {
    const auto labels = scroll->widget()->findChildren<QLabel*>();
    return labels.size() == 1 ? labels.front() : nullptr;
  }

  QTemporaryDir dir_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(FolderPreviewTest, ScrollAreaHasTheBoundsAndAlwaysShowsItsVerticalScrollBar) {
  const QRect bounds(5, 6, 300, 200);
  std::unique_ptr<QScrollArea> scroll(folderPreview(folder("empty"), bounds));
  EXPECT_EQ(scroll->geometry(), bounds);
  EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(scroll->widgetResizable());
  const QMargins insets = scroll->widget()->layout()->contentsMargins();
  EXPECT_EQ(insets, QMargins(18, 16, 18, 16));
  EXPECT_EQ(scroll->widget()->layout()->spacing(), 9);
}

TEST_F(FolderPreviewTest, NamesAreSortedLikeAFileManagerSortsThem) {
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
    const fs::path path = folder(("case" + std::to_string(n++)).c_str());
    for (const QString& name : c.names) {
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
  write(path / "a", "x");
  write(path / "z", "x");
  EXPECT_EQ(lines(show(path)), QStringList{"a"} + listed + QStringList{"z"});
}

TEST_F(FolderPreviewTest, MessageLineTakesTheListsPlace) {
  const fs::path hiddenOnly = folder("hidden-only");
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
    const QLabel* line = onlyLabel(scroll);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QString::fromUtf8(c.message));
    EXPECT_EQ(line->foregroundRole(), QPalette::PlaceholderText);  // the muted ink
  }
}

TEST_F(FolderPreviewTest, UnreadableFolderShowsWhyAsItsOnlyLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path locked = folder("locked");
  write(locked / "inside", "x");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(::chmod(tempPath(dir_).c_str(), 0755), 0);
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
  for (int i = 1; i <= kCount; ++i) write(path / ("item " + std::to_string(i)), "");

  QElapsedTimer clock;
  clock.start();
  delete folderPreview(path, kBounds);
  const qint64 built = clock.restart();
  QScrollArea* scroll = show(path);
  const qint64 shown = clock.elapsed();
  std::cout << "[ measured ] " << kCount << " rows: built in " << built
            << " ms; built, laid out and shown in " << shown << " ms\n";

  const QStringList names = lines(scroll);
  ASSERT_EQ(names.size(), kCount);
  EXPECT_EQ(names.front(), QLatin1String("item 1"));
  EXPECT_EQ(names.at(1), QLatin1String("item 2"));
  EXPECT_EQ(names.at(9), QLatin1String("item 10"));
  EXPECT_EQ(names.back(), QLatin1String("item 5000"));

  // One column: every row starts at the same x, each below the one before.
  const auto* list = scroll->widget()->layout();
  int lastY = -1;
  for (int i = 0; i < list->count(); ++i) {
    const QRect frame = list->itemAt(i)->geometry();
    ASSERT_EQ(frame.x(), 18) << i;
    ASSERT_GT(frame.y(), lastY) << i;
    lastY = frame.y();
  }
  QScrollBar* bar = scroll->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 5000 * 9);
  bar->setValue(bar->maximum());
  settle();
  EXPECT_EQ(scroll->widget()->mapTo(scroll->viewport(), QPoint(0, 0)).y(), -bar->maximum());
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
}

TEST_F(FolderPreviewTest, LongNamesAreShortenedInTheMiddleAndFollowTheWidth) {
  const fs::path path = folder("long");
  const QString name = QStringLiteral("An extraordinarily long file name that will never fit in "
                                      "a narrow window at all, not even close.pdf");
  write(path / name.toStdString(), "x");
  write(path / "short.txt", "x");

  QScrollArea* scroll = show(path, {300, 300});
  const auto labels = scroll->widget()->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  const QLabel* longName = labels[0]->toolTip() == name ? labels[0] : labels[1];
  const QLabel* shortName = labels[0]->toolTip() == name ? labels[1] : labels[0];
  const QString narrow = longName->text();
  EXPECT_NE(narrow, name);
  EXPECT_TRUE(narrow.startsWith(QStringLiteral("An extra"))) << narrow.toStdString();
  EXPECT_TRUE(narrow.endsWith(QStringLiteral("close.pdf"))) << narrow.toStdString();
  EXPECT_TRUE(narrow.contains(QChar(0x2026)));
  EXPECT_EQ(shortName->text(), QLatin1String("short.txt"));
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);

  window_->resize(460, 300);
  settle();
  const QString wider = longName->text();
  EXPECT_GT(wider.size(), narrow.size());
  EXPECT_TRUE(wider.endsWith(QStringLiteral("close.pdf")));
  // The label reaches from after the icon to the inset at the right edge.
  EXPECT_EQ(longName->mapTo(scroll->widget(), QPoint(0, 0)).x(), 18 + 22 + 9);
  EXPECT_EQ(longName->mapTo(scroll->widget(), QPoint(longName->width(), 0)).x(),
            scroll->widget()->width() - 18);

  window_->resize(1400, 300);
  settle();
  EXPECT_EQ(longName->text(), name);
}

}  // namespace
}  // namespace tessel
