// The preview window's frame and content, and the About window.

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <memory>

#include "windows/about_window.h"
#include "windows/folder_listing.h"
#include "windows/preview_window.h"
#include "thumbnails/icon_view.h"
#include "tests/ui/preview/test_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::tempPath;
using test::write;

// Builds one preview for a text file and one for a folder, then checks the frame they share and
// the content that differs. The windows are never shown, so what is read here is what
// makePreviewWindow set, before any window manager could change it.
TEST(PreviewWindowTest, TitledResizableClosableNotMinimisableWithTheItemsContent) {
  QTemporaryDir dir;
  const fs::path container = tempPath(dir) / "container";
  // This also makes the container itself, which the two writes below need to exist.
  fs::create_directories(container / "Holiday photos");
  write(container / "notes.v2.txt", "hello");
  write(container / "Holiday photos" / "beach.jpg", "x");

  // The two dots in notes.v2.txt matter: a title cut at the last suffix would read "notes.v2" and
  // fail. The flag says which content widget to expect, the folder's listing or the file's text.
  const struct {
    const char* name;
    bool listing;
  } cases[] = {{"notes.v2.txt", false}, {"Holiday photos", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> window = makePreviewWindow(ShelfEntry(container, container / c.name));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.name));
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(560, 420));
    // With this attribute set, Qt would delete the window on close while the unique_ptr still
    // owned it, and it would be deleted twice.
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);  // otherwise Qt adds minimise
    // Zero is QWidget's default, so no minimum is set; with a maximum other than the current size,
    // the window can be resized.
    EXPECT_EQ(window->minimumSize(), QSize(0, 0));
    EXPECT_NE(window->maximumSize(), window->size());

    // findChild gives nullptr when nothing matches. QPlainTextEdit derives from
    // QAbstractScrollArea, not QScrollArea, so a text preview does not pass for a listing here.
    auto* listing = window->findChild<QScrollArea*>();
    EXPECT_EQ(listing != nullptr, c.listing);
    EXPECT_EQ(window->findChild<QPlainTextEdit*>() != nullptr, !c.listing);
    if (listing) {
      // findChild looks below the widget it is called on and does not match that widget itself, so
      // the rows have to sit inside the scroll area's content widget.
      const auto* rows = listing->widget()->findChild<FolderListing*>();
      ASSERT_NE(rows, nullptr);
      // The folder's own file, not notes.v2.txt, which lies next to the folder.
      EXPECT_EQ(rows->names(), QStringList{QStringLiteral("beach.jpg")});
    }
  }
}

// Closing hides the window and says so once per close; the window stays for
// its owner to delete. A close the window refuses says nothing.
TEST(PreviewWindowTest, ClosingHidesItAndSaysSo) {
  QTemporaryDir dir;
  const fs::path container = tempPath(dir) / "container";
  fs::create_directories(container);
  write(container / "notes.txt", "hello");
  // Held as PreviewWindow rather than QWidget, since the signal connected below belongs to that
  // class.
  std::unique_ptr<PreviewWindow> window =
      makePreviewWindow(ShelfEntry(container, container / "notes.txt"));
  int closed = 0;
  QObject::connect(window.get(), &PreviewWindow::previewClosed, [&] { ++closed; });
  window->show();
  EXPECT_TRUE(window->close());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(window->isVisible());
  // A second round shows that a closed window can be shown again and that the signal comes for
  // this close too, taking the count from 1 to 2.
  window->show();
  window->close();
  EXPECT_EQ(closed, 2);

  // An event filter runs before the window's own handler, and returning true keeps the event from
  // it. A close event starts out accepted, so without ignore() the close would still count as
  // granted and the window would hide.
  struct Refusing : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::Close) return false;
      event->ignore();
      return true;
    }
  } refusing;
  window->show();
  window->installEventFilter(&refusing);
  EXPECT_FALSE(window->close());
  EXPECT_EQ(closed, 2);
}

TEST(AboutWindowTest, FixedWindowWithItsElementsAtTheirPlaces) {
  std::unique_ptr<QWidget> window = makeAboutWindow(QStringLiteral("1.2"));
  EXPECT_EQ(window->windowTitle(), QLatin1String("About Tessel"));
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(window->size(), QSize(280, 205));
  // Equal minimum and maximum sizes are what make the window fixed.
  EXPECT_EQ(window->minimumSize(), QSize(280, 205));
  EXPECT_EQ(window->maximumSize(), QSize(280, 205));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

  const auto* icon = window->findChild<IconView*>();
  ASSERT_NE(icon, nullptr);
  // Centred across the window: 106 left, 68 wide and 106 right make 280.
  EXPECT_EQ(icon->geometry(), QRect(106, 21, 68, 68));
  EXPECT_FALSE(icon->icon().isNull());

  // The text is also the key by which a label is found below. Each frame is centred too: 15 + 250
  // + 15 = 280. A muted line takes its colour from the palette's placeholder role, so it follows
  // the theme.
  const struct {
    const char* text;
    QRect frame;
    int pixelSize;
    bool muted;
  } lines[] = {
      {"Tessel", {15, 95, 250, 33}, 25, false},
      {"Version 1.2", {15, 131, 250, 20}, 13, true},
      {"Made by the Tessel developers", {15, 163, 250, 20}, 13, true},
  };
  const auto labels = window->findChildren<QLabel*>();
  // The exact count catches an extra label, which the lookup by text would pass over.
  ASSERT_EQ(labels.size(), 3);
  for (const auto& line : lines) {
    SCOPED_TRACE(line.text);
    const QLabel* found = nullptr;
    for (const QLabel* l : labels) {
      if (l->text() == QLatin1String(line.text)) found = l;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->geometry(), line.frame);
    EXPECT_EQ(found->font().pixelSize(), line.pixelSize);
    EXPECT_EQ(found->alignment(), Qt::AlignCenter);
    EXPECT_EQ(found->foregroundRole() == QPalette::PlaceholderText, line.muted);
  }
  // Relies on the title being the first label findChildren returns; the loop above matches by text
  // and would not notice another order.
  EXPECT_EQ(labels[0]->font().weight(), QFont::DemiBold);
}

// A null version keeps the line, trailing space included: contains() on a string list compares
// whole entries, so "Version" alone would fail.
TEST(AboutWindowTest, VersionLineWithoutAVersion) {
  std::unique_ptr<QWidget> window = makeAboutWindow(QString());
  QStringList texts;
  for (const QLabel* l : window->findChildren<QLabel*>()) texts.append(l->text());
  EXPECT_TRUE(texts.contains(QStringLiteral("Version "))) << texts.join("|").toStdString();
}

TEST(AboutWindowTest, DefaultVersionIsTheBuildsVersion) {
  std::unique_ptr<QWidget> window = makeAboutWindow();
  QStringList texts;
  for (const QLabel* l : window->findChildren<QLabel*>()) texts.append(l->text());
  EXPECT_TRUE(texts.contains(QStringLiteral("Version ") + QString::fromLatin1(TESSEL_VERSION)));
  // Needed because an empty version would let the check above pass on a bare "Version ".
  EXPECT_FALSE(QString::fromLatin1(TESSEL_VERSION).isEmpty());
}

}  // namespace
}  // namespace tessel
