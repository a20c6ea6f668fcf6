/*
 * Drives the shelf tile EntryView from outside: it makes real files in a temporary folder, builds
 * tiles on them, sends mouse events, menu triggers and accessibility actions, and reads back
 * signals, labels and pictures. Gestures and menus are checked right after the event is sent.
 * Pictures come later, from background work in the shared ThumbnailService that ends in the main
 * thread's event loop, so those tests wait with qWaitFor or settleThumbnails first. The service's
 * counters run on from test to test, so they are compared as differences. RecordingHost shows
 * whether a gesture got as far as a drag attempt.
 */
#include "tiles/entry_view.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
// Clicks go through the window, so that Qt itself finds the widget under them.
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>
#include <filesystem>
#include <fstream>
#include <vector>

#include "thumbnails/file_icons.h"
#include "thumbnails/thumbnails.h"
#include "tests/ui/thumbnails/tile_test_support.h"
#include "tiles/tile_host.h"
#include "tests/support/temporary_folder.h"

namespace tessel {
namespace {

using testing::writeFile;
using testing::writeImage;

// A host that hands out no export (as while quitting) and counts what it
// was asked.
class RecordingHost final : public TileHost {
 public:
  // Returning null ends the drag attempt here, so no real drag starts inside a test. The counter
  // is what tells the gesture tests that a movement was taken for a drag.
  std::shared_ptr<ShelfExport> makeExport(const ShelfEntry&) override {
    ++exportsAsked;
    return nullptr;
  }
  std::vector<FilePromiseTransport*> dragTransports() const override { return {}; }
  FileDragOffer* fileDragOffer() const override { return nullptr; }
  // Keeps bare pointers without owning the menus; they serve to compare addresses, so a menu may
  // be gone while its entry remains.
  void prepareMenu(QMenu& menu) override { prepared.push_back(&menu); }

  int exportsAsked = 0;
  std::vector<QMenu*> prepared;
};

class EntryViewTest : public ::testing::Test {
 protected:
  // An entry as the store keeps it: a container folder holding the copy.
  ShelfEntry entryFor(const QString& name) {
    // A fresh numbered container per entry lets two entries share a file name without clashing:
    // the first "notes.txt" lands in store/1, the next in store/2. The file itself is not made
    // here; the callers write a file or make a folder at that path.
    const QString container = store_.path() + "/" + QString::number(++containers_);
    QDir().mkpath(container);
    return ShelfEntry(container.toStdString(), (container + "/" + name).toStdString());
  }
  static QString pathOf(const ShelfEntry& entry) {
    return QString::fromStdString(entry.file().string());
  }

  // The left half is red and the right half blue, so a thumbnail can be checked for content and
  // not just for size.
  ShelfEntry imageEntry(const QString& name, QSize size = {300, 200}) {
    ShelfEntry entry = entryFor(name);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns an entry.
    EXPECT_FALSE(
        writeImage(pathOf(entry), testing::twoColourImage(size, Qt::red, Qt::blue)).isEmpty());
    return entry;
  }
  ShelfEntry textEntry(const QString& name) {
    ShelfEntry entry = entryFor(name);
    writeFile(pathOf(entry), "some words\n");
    return entry;
  }

  // Found by object name, as is the picture below: renaming either child in the tile makes these
  // return null, and the tests use the result without asking.
  static QLabel* nameLabel(EntryView& tile) {
    return tile.findChild<QLabel*>(QStringLiteral("name"));
  }
  static QWidget* picture(EntryView& tile) {
    return tile.findChild<QWidget*>(QStringLiteral("picture"));
  }

  // Lets every thumbnail job finish and its result reach the main thread.
  static void settleThumbnails() {
    // Two steps are needed: idle means the service's work is done, but a result queued for the
    // main thread reaches its tile when events are processed. Looking at a tile between the two
    // could still show the icon.
    ASSERT_TRUE(ThumbnailService::shared().waitForIdle(10000));
    QCoreApplication::processEvents();
  }

  test::TemporaryFolder store_;
  // gtest builds a new fixture for each test, so the numbering starts over together with the empty
  // store.
  int containers_ = 0;
};

TEST_F(EntryViewTest, PutsThePictureAboveTheName) {
  struct Case {
    qreal width;
    QRect picture;
    QRect name;
  };
  // The picture is centred: (148 - 64) / 2 = 42 and (172 - 64) / 2 = 54. The name keeps 6 pixels
  // free on both sides, so it is 148 - 12 = 136 or 172 - 12 = 160 wide. Downwards, the picture
  // ends at 9 + 61 = 70, the name runs from 75 to 96, and 8 pixels remain to the height of 104.
  for (const Case& c : {Case{148, {42, 9, 64, 61}, {6, 75, 136, 21}},
                        Case{172, {54, 9, 64, 61}, {6, 75, 160, 21}}}) {
    EntryView tile(textEntry("notes.txt"), c.width);
    EXPECT_EQ(tile.geometry().size(), QSize(int(c.width), 104));
    EXPECT_EQ(picture(tile)->geometry(), c.picture) << c.width;
    EXPECT_EQ(nameLabel(tile)->geometry(), c.name) << c.width;
    EXPECT_EQ(nameLabel(tile)->alignment(), Qt::AlignCenter);
  }
}

TEST_F(EntryViewTest, LongNamesAreShortenedInTheMiddleButNamedInFull) {
  const QString longName =
      QStringLiteral("A rather long name for a quarterly report, final version (3).tar.gz");
  EntryView tile(textEntry(longName), 148);
  QLabel* label = nameLabel(tile);
  const QString shown = label->text();
  EXPECT_NE(shown, longName);
  // U+2026 is the ellipsis. With the start and the ending checked below, it shows that the cut is
  // in the middle, so the file's extension stays readable.
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("A rather"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral(".tar.gz"))) << shown.toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
  EXPECT_EQ(tile.toolTip(), longName);
  EXPECT_EQ(tile.accessibleName(), longName);

  // A larger font leaves room for fewer letters: the name is shortened anew.
  QFont larger = label->font();
  // Doubling needs a font sized in pixels: for one sized in points, pixelSize() gives -1.
  larger.setPixelSize(larger.pixelSize() * 2);
  // No events are processed before the next check, so the tile has to shorten the name while
  // setFont is still running, and from the full name rather than from the text already cut.
  label->setFont(larger);
  EXPECT_LT(label->text().size(), shown.size());
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());

  EntryView shortTile(textEntry("a.txt"), 148);
  EXPECT_EQ(nameLabel(shortTile)->text(), QStringLiteral("a.txt"));
}

TEST_F(EntryViewTest, ContextMenuHasPreviewCopyThenRemoveAndIsMadeAnewEachTime) {
  EntryView tile(textEntry("notes.txt"), 148);
  int previews = 0, removes = 0;
  QObject::connect(&tile, &EntryView::previewRequested, [&] { ++previews; });
  QObject::connect(&tile, &EntryView::removeRequested, [&] { ++removes; });
  RecordingHost host;
  tile.setHost(&host);

  // The menus are children of the tile, as the findChildren count below shows, yet the test
  // deletes them. Declared after the tile, they are destroyed before it and leave its child list,
  // so nothing is deleted twice.
  std::unique_ptr<QMenu> first(tile.menu());
  std::unique_ptr<QMenu> second(tile.menu());
  EXPECT_NE(first.get(), second.get());
  for (QMenu* menu : {first.get(), second.get()}) {
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Preview"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Copy"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Remove from Shelf"));
    for (QAction* action : actions) EXPECT_TRUE(action->shortcut().isEmpty());
  }
  first.reset();  // an old menu going away leaves the new one working
  second->actions()[0]->trigger();
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(removes, 0);
  second->actions()[2]->trigger();
  EXPECT_EQ(removes, 1);

  // A secondary click shows a fresh menu of its own.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                          tile.mapToGlobal(QPoint(10, 10)));
  // sendEvent returns when the tile has handled the event, and the checks below find the menu
  // still open. The tile therefore has to show it without blocking; a menu run with exec() would
  // hang the test here.
  QCoreApplication::sendEvent(&tile, &event);
  const QList<QMenu*> shown = tile.findChildren<QMenu*>();
  ASSERT_EQ(shown.size(), 2);  // `second` and the one on screen
  // Picks the popup by elimination, so the test doesn't depend on the order in which the tile's
  // children are listed.
  QMenu* popup = shown[0] == second.get() ? shown[1] : shown[0];
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->actions().size(), 3);
  // Exactly one entry: `first` and `second` were made while the host was already set, but merely
  // building a menu does not go through the host.
  EXPECT_EQ(host.prepared, std::vector<QMenu*>{popup}) << "the host prepares the shown menu";
  popup->close();
}

// Builds the event as Qt would: a move names no changed button but still reports the held one, and
// a release no longer counts its button as held. The event goes straight to the widget, without a
// search for what lies under the point, so `at` may lie outside it, as in the "release outside"
// gesture.
void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, at, widget.mapToGlobal(at), changed, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

TEST_F(EntryViewTest, ClickPreviewsOnReleaseAndFourPixelsMakeADragAttempt) {
  struct Gesture {
    const char* name;
    std::vector<QPointF> moves;
    QPointF release;
    int previews;
    int exportAsks;
  };
  const QPointF press(20, 20);
  // Distances count from the press at (20, 20): a move to (23.9, 20) is 3.9 pixels and stays a
  // click, (24, 20) is 4.0 and asks the host for an export. "out and back" asks once over three
  // moves, and returning to the start does not make it a click again. The tile is 148 x 104 with
  // its far edges excluded, so a release at x = 148 or y = 104 is outside while 147.9 is inside.
  const std::vector<Gesture> gestures = {
      {"click in place", {}, press, 1, 0},
      {"wobble", {{21, 20}, {22.5, 21}, {21, 19}}, {21, 19}, 1, 0},
      {"3.9 pixels", {{23.9, 20}}, {23.9, 20}, 1, 0},
      {"4.0 pixels", {{24, 20}}, {24, 20}, 0, 1},
      {"4.0 pixels upwards", {{20, 16}}, {20, 16}, 0, 1},
      {"out and back", {{30, 20}, {40, 20}, {20, 20}}, press, 0, 1},
      {"release outside", {}, {200, 20}, 0, 0},
      {"release on the right edge", {}, {148, 20}, 0, 0},
      {"release just inside the right edge", {}, {147.9, 20}, 1, 0},
      {"release on the bottom edge", {}, {20, 104}, 0, 0},
  };
  for (const Gesture& g : gestures) {
    // A new tile and host per gesture, so neither press state nor counts carry over to the next
    // row.
    EntryView tile(textEntry("notes.txt"), 148);
    int previews = 0;
    QObject::connect(&tile, &EntryView::previewRequested, [&] { ++previews; });
    RecordingHost host;
    tile.setHost(&host);
    send(tile, QEvent::MouseButtonPress, press);
    for (QPointF p : g.moves) send(tile, QEvent::MouseMove, p);
    EXPECT_EQ(previews, 0) << g.name << ": nothing opens before the release";
    send(tile, QEvent::MouseButtonRelease, g.release);
    EXPECT_EQ(previews, g.previews) << g.name;
    EXPECT_EQ(host.exportsAsked, g.exportAsks) << g.name;
  }
}

TEST_F(EntryViewTest, TheNextPressAfterADragAttemptIsAClickAgain) {
  EntryView tile(textEntry("notes.txt"), 148);
  int previews = 0;
  QObject::connect(&tile, &EntryView::previewRequested, [&] { ++previews; });
  send(tile, QEvent::MouseButtonPress, {20, 20});
  send(tile, QEvent::MouseMove, {40, 20});
  send(tile, QEvent::MouseButtonRelease, {40, 20});
  // Pressed where the drag attempt ended, 20 pixels from the first press. The distance has to be
  // measured from this new press, and the drag state dropped, or the release would not preview.
  // The total of 1 also shows that the first gesture gave none.
  send(tile, QEvent::MouseButtonPress, {40, 20});
  send(tile, QEvent::MouseButtonRelease, {40, 20});
  EXPECT_EQ(previews, 1);
}

TEST_F(EntryViewTest, OtherButtonsDoNotClick) {
  EntryView tile(textEntry("notes.txt"), 148);
  int previews = 0;
  QObject::connect(&tile, &EntryView::previewRequested, [&] { ++previews; });
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    send(tile, QEvent::MouseButtonPress, {20, 20}, button);
    send(tile, QEvent::MouseButtonRelease, {20, 20}, button);
  }
  EXPECT_EQ(previews, 0);
}

TEST_F(EntryViewTest, PressesOnTheLabelAndPictureGoToTheTile) {
  QWidget host;
  host.resize(200, 150);
  // Owned by `host`, which deletes it at the end of the test; it must not be deleted here as well.
  auto* tile = new EntryView(textEntry("notes.txt"), 148, &host);
  tile->move(10, 20);
  int previews = 0;
  QObject::connect(tile, &EntryView::previewRequested, [&] { ++previews; });
  host.show();
  // The clicks below travel through the window, so it has to be on screen before the first one is
  // sent.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  for (QWidget* part : {static_cast<QWidget*>(nameLabel(*tile)), picture(*tile)}) {
    const QPoint at = part->mapTo(&host, part->rect().center());
    // childAt passes over widgets that are transparent for mouse events. Getting the tile back,
    // and not the part whose centre was asked for, shows that the label and picture let clicks
    // through.
    EXPECT_EQ(host.childAt(at), tile) << part->objectName().toStdString();
    QTest::mouseClick(&host, Qt::LeftButton, {}, at);
  }
  EXPECT_EQ(previews, 2);
}

TEST_F(EntryViewTest, AccessibleAsAButtonWhosePressPreviews) {
  EntryView tile(textEntry("report.pdf"), 148);
  int previews = 0;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&tile);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("report.pdf"));
  QAccessibleActionInterface* actions = accessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

  actions->doAction(QAccessibleActionInterface::pressAction());  // nothing connected yet: nothing
  // True means the press was handled, even when nothing is connected to hear the signal.
  EXPECT_TRUE(tile.accessibilityPerformPress());
  QObject::connect(&tile, &EntryView::previewRequested, [&] { ++previews; });
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(tile.accessibilityPerformPress());
  // One preview from the action and one from the direct call; the two presses before the
  // connection are not made up for later.
  EXPECT_EQ(previews, 2);
}

// A screen reader cannot open the context menu: the tile's second action
// removes the item, as the menu's "Remove from Shelf" does.
TEST_F(EntryViewTest, AccessibleActionsArePreviewThenRemoveFromShelf) {
  EntryView tile(textEntry("report.pdf"), 148);
  int previews = 0, removals = 0;
  QAccessibleActionInterface* actions =
      QAccessible::queryAccessibleInterface(&tile)->actionInterface();
  ASSERT_NE(actions, nullptr);
  const QStringList names = actions->actionNames();
  // At least two, as Qt may add actions of its own; what is fixed is that press comes first and
  // removal second.
  ASSERT_GE(names.size(), 2);
  EXPECT_EQ(names.indexOf(QAccessibleActionInterface::pressAction()), 0);
  const QString remove = QStringLiteral("Remove from Shelf");
  EXPECT_EQ(names.indexOf(remove), 1);
  EXPECT_EQ(actions->localizedActionName(remove), remove);
  EXPECT_FALSE(actions->localizedActionDescription(remove).isEmpty());

  actions->doAction(remove);  // nothing connected yet: nothing
  QObject::connect(&tile, &EntryView::previewRequested, [&] { ++previews; });
  QObject::connect(&tile, &EntryView::removeRequested, [&] { ++removals; });
  actions->doAction(remove);
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(previews, 0);
}

// Pasted into a file manager (GTK's, Caja) this is a copy of the stored file, named
// byte for byte as it is stored, and the item stays: nothing is removed.
TEST_F(EntryViewTest, CopyPutsTheStoredFileOnTheClipboardAsACopy) {
  const std::string container = store_.path().toStdString() + "/c";
  // Holds a space, a percent sign, a valid UTF-8 pair (C3 A9) and a lone E9 byte. The path stays a
  // std::string throughout, because a QString would turn the lone byte into U+FFFD and name
  // another file.
  const std::string stored = container + "/Notes 100% caf\xC3\xA9 \xE9.txt";  // not all UTF-8
  QDir().mkpath(QString::fromStdString(container));
  std::ofstream(stored) << "words\n";
  EntryView tile(ShelfEntry(container, stored), 148);
  int removes = 0;
  QObject::connect(&tile, &EntryView::removeRequested, [&] { ++removes; });
  // Drops what an earlier test may have copied, so the data read below can come from this trigger
  // alone.
  QGuiApplication::clipboard()->clear();

  std::unique_ptr<QMenu> menu(tile.menu());
  menu->actions()[1]->trigger();

  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // The name is escaped byte by byte: space to %20, % to %25, C3 A9 to %C3%A9 and E9 to %E9. The
  // container is inserted as it is, which needs a temporary path without characters to escape.
  const QByteArray uri =
      "file://" + QByteArray::fromStdString(container) + "/Notes%20100%25%20caf%C3%A9%20%E9.txt";
  EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), uri + "\r\n");
  // These two formats start with a line naming the operation, "copy" as opposed to "cut", and here
  // end without a line break, unlike the URI list, whose lines end in CR LF.
  EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")), "copy\n" + uri);
  EXPECT_EQ(data->data(QStringLiteral("x-special/mate-copied-files")), "copy\n" + uri);
  EXPECT_EQ(removes, 0);
  EXPECT_TRUE(std::filesystem::exists(stored));
}

// Nothing connected and no host: the gestures and the menu are harmless.
TEST_F(EntryViewTest, WithoutAHostEveryGestureIsHarmless) {
  EntryView tile(textEntry("notes.txt"), 148);
  send(tile, QEvent::MouseButtonPress, {20, 20});
  send(tile, QEvent::MouseButtonRelease, {20, 20});
  send(tile, QEvent::MouseButtonPress, {20, 20});
  send(tile, QEvent::MouseMove, {60, 20});
  send(tile, QEvent::MouseButtonRelease, {60, 20});
  std::unique_ptr<QMenu> menu(tile.menu());
  for (QAction* action : menu->actions()) action->trigger();
  EXPECT_TRUE(tile.accessibilityPerformPress());
}

TEST_F(EntryViewTest, FilesShowTheirIconAtTheScreensDensityFirst) {
  EntryView tile(textEntry("notes.txt"), 148);
  // Asked before any event is processed, so no thumbnail can have arrived: the constructor alone
  // must have put an icon there.
  EXPECT_FALSE(tile.showsThumbnail());
  const QPixmap icon = tile.currentPicture();
  ASSERT_FALSE(icon.isNull());
  EXPECT_DOUBLE_EQ(icon.devicePixelRatio(), tile.devicePixelRatioF());
  EXPECT_LE(icon.deviceIndependentSize().width(), 64);
  EXPECT_LE(icon.deviceIndependentSize().height(), 61);
}

TEST_F(EntryViewTest, AnImageGetsItsThumbnailOnce) {
  ShelfEntry entry = imageEntry("photo.png");
  EntryView tile(entry, 148);
  ASSERT_TRUE(tile.hasThumbnailRequest());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile.showsThumbnail(); }, 10000));
  // 300 x 200 fitted into the picture's 64 x 61 logical pixels at the screen's scale.
  const QPixmap thumbnail = tile.currentPicture();
  const qreal scale = thumbnailScale(QGuiApplication::primaryScreen());
  EXPECT_DOUBLE_EQ(thumbnail.devicePixelRatio(), scale);
  // Integer arithmetic: filling the height of 61 would need a width of 61 * 300 / 200 = 91, more
  // than 64, so the width decides and the result is 64 x 42.
  EXPECT_EQ(thumbnail.deviceIndependentSize().toSize(),
            QSize(300, 200).scaled(64, 61, Qt::KeepAspectRatio));
  const QImage pixels = thumbnail.toImage();
  // Sampled near the outer edges, away from the middle, where scaling may blend red into blue.
  EXPECT_EQ(pixels.pixelColor(2, pixels.height() / 2), QColor(Qt::red));
  EXPECT_EQ(pixels.pixelColor(pixels.width() - 3, pixels.height() / 2), QColor(Qt::blue));
}

// A name that is not UTF-8 shows its own picture: through text it would be
// that of the neighbour whose name has U+FFFD in its place.
TEST_F(EntryViewTest, ANameThatIsNotUtf8GetsItsOwnThumbnail) {
  const std::filesystem::path folder = testing::localPath(store_.path()) / "mixed";
  std::filesystem::create_directory(folder);
  // Writes the picture under a plain name through Qt and then renames it with std::filesystem,
  // since a QString cannot carry the E9 byte. The rename also frees "written.png" for the next
  // call.
  const auto place = [&](QColor colour, const std::string& name) {
    const QString written = store_.path() + "/written.png";
    EXPECT_FALSE(writeImage(written, testing::twoColourImage({64, 64}, colour, colour)).isEmpty());
    std::filesystem::rename(testing::localPath(written), folder / name);
  };
  // EF BF BD is U+FFFD in UTF-8, the very name that "pic\xe9.png" becomes when decoded. A lookup
  // through text would therefore show blue instead of red.
  place(Qt::blue, "pic\xef\xbf\xbd.png");
  place(Qt::red, "pic\xe9.png");
  EntryView tile(ShelfEntry(folder, folder / "pic\xe9.png"), 148);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile.showsThumbnail(); }, 10000));
  const QImage pixels = tile.currentPicture().toImage();
  EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), QColor(Qt::red));
}

TEST_F(EntryViewTest, ASecondTileOfTheSameFileIsServedFromTheCache) {
  ShelfEntry entry = imageEntry("cached.png");
  ThumbnailService& service = ThumbnailService::shared();
  {
    // The first tile is gone before the second is made, so the second cannot borrow its picture
    // from it.
    EntryView first(entry, 148);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.showsThumbnail(); }, 10000));
  }
  settleThumbnails();
  const ThumbnailService::Stats before = service.stats();
  EntryView second(entry, 148);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.showsThumbnail(); }, 10000));
  const ThumbnailService::Stats after = service.stats();
  // Nothing decoded anew and one more hit: the second picture came from the cache and not from
  // reading the image again.
  EXPECT_EQ(after.decoded, before.decoded);
  EXPECT_EQ(after.cacheHits, before.cacheHits + 1);
}

TEST_F(EntryViewTest, ATileDestroyedFirstGetsNothingAndCancels) {
  ShelfEntry entry = imageEntry("gone.png", {1200, 900});
  ThumbnailService& service = ThumbnailService::shared();
  settleThumbnails();
  // Taken after settling, so work left over from earlier tests cannot change the counters during
  // this one.
  const ThumbnailService::Stats before = service.stats();
  { EntryView tile(entry, 148); }
  settleThumbnails();
  const ThumbnailService::Stats after = service.stats();
  EXPECT_EQ(after.delivered, before.delivered);
  // The tile dies before the main thread processes events again, so its result cannot have been
  // handed over. The request has to be counted as cancelled, and not as delivered to a tile that
  // no longer exists.
  EXPECT_EQ(after.cancelled, before.cancelled + 1);
}

TEST_F(EntryViewTest, AFileWithoutThumbnailKeepsItsIcon) {
  ShelfEntry broken = entryFor("broken.png");
  // A right name and a right PNG signature, followed by text: the file passes for a PNG until its
  // decoding fails.
  writeFile(pathOf(broken),
            QByteArrayLiteral("\x89PNG\r\n\x1a\n this is not the rest of a picture"));
  ShelfEntry text = textEntry("plain.txt");
  EntryView brokenTile(broken, 148);
  EntryView textTile(text, 148);
  settleThumbnails();
  for (EntryView* tile : {&brokenTile, &textTile}) {
    // Still true once the service is idle, and true for plain text too: it tells that a thumbnail
    // was asked for, not that one is pending or will come.
    EXPECT_TRUE(tile->hasThumbnailRequest());
    EXPECT_FALSE(tile->showsThumbnail());
    EXPECT_FALSE(tile->currentPicture().isNull());
  }
}

TEST_F(EntryViewTest, FoldersKeepTheFolderIconAndAskForNothing) {
  ShelfEntry folder = entryFor("Holiday");
  QDir().mkpath(pathOf(folder));
  // A picture inside, to show that a folder does not take its look from what it holds.
  writeImage(pathOf(folder) + "/inside.png", testing::twoColourImage({20, 20}, Qt::red, Qt::blue));
  EntryView tile(folder, 148);
  EXPECT_FALSE(tile.hasThumbnailRequest());
  settleThumbnails();
  EXPECT_FALSE(tile.showsThumbnail());
  const QImage shown = tile.currentPicture().toImage();
  const QIcon expected =
      iconForMimeType(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")));
  const QImage folderIcon =
      expected.pixmap(EntryView::kPictureSize, tile.devicePixelRatioF()).toImage();
  EXPECT_EQ(shown, folderIcon);
}

// The shelf hands a tile that scrolled away the entry that scrolls in.
TEST_F(EntryViewTest, ANewEntryReplacesNameIconAndThumbnailAndForgetsTheOldOnesGestures) {
  const ShelfEntry photo = imageEntry("photo.png");
  const ShelfEntry notes = textEntry("notes.txt");
  // Upright where the photo is wide, so the size alone tells whose thumbnail is shown: 40 x 61
  // against 64 x 42.
  const ShelfEntry other = imageEntry("other.png", {200, 300});
  EntryView tile(photo, 148);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile.showsThumbnail(); }, 10000));

  tile.setEntry(notes);
  EXPECT_EQ(tile.entry(), notes);
  EXPECT_EQ(tile.toolTip(), QStringLiteral("notes.txt"));
  EXPECT_EQ(tile.accessibleName(), QStringLiteral("notes.txt"));
  EXPECT_EQ(nameLabel(tile)->text(), QStringLiteral("notes.txt"));
  EXPECT_FALSE(tile.showsThumbnail()) << "the photo's thumbnail stayed";
  const QIcon textIcon = iconForMimeType(QMimeDatabase().mimeTypeForName("text/plain"));
  // If the theme drew both types alike, the comparison below would pass even with the photo's icon
  // left in place.
  ASSERT_NE(textIcon.name(), iconForMimeType(QMimeDatabase().mimeTypeForName("image/png")).name());
  EXPECT_EQ(tile.currentPicture().toImage(),
            textIcon.pixmap(EntryView::kPictureSize, tile.devicePixelRatioF()).toImage());

  // A thumbnail asked for one entry never lands on the next.
  tile.setEntry(other);
  // Switched back without processing events in between, so the request for `other` is given up
  // while its result is still outstanding. Asking for `other` again below must work all the same.
  tile.setEntry(notes);
  settleThumbnails();
  EXPECT_FALSE(tile.showsThumbnail());
  tile.setEntry(other);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile.showsThumbnail(); }, 10000));
  EXPECT_EQ(tile.currentPicture().deviceIndependentSize().toSize(),
            QSize(200, 300).scaled(64, 61, Qt::KeepAspectRatio));

  // A press begun on one entry is no click on the next, and a menu opened
  // for one entry does nothing for the next.
  int previews = 0, removes = 0;
  QObject::connect(&tile, &EntryView::previewRequested, [&] { ++previews; });
  QObject::connect(&tile, &EntryView::removeRequested, [&] { ++removes; });
  send(tile, QEvent::MouseButtonPress, {20, 20});
  // Made while `other` is shown and triggered after the switch to `photo`. If it still worked,
  // "Remove from Shelf" would hit an item the user had not opened the menu on.
  std::unique_ptr<QMenu> menu(tile.menu());
  tile.setEntry(photo);
  send(tile, QEvent::MouseButtonRelease, {20, 20});
  for (QAction* action : menu->actions()) action->trigger();
  EXPECT_EQ(previews, 0);
  EXPECT_EQ(removes, 0);
  // The same entry again changes nothing, and a menu of the entry shown works.
  tile.setEntry(photo);
  std::unique_ptr<QMenu> current(tile.menu());
  for (QAction* action : current->actions()) {
    if (action->text() == QStringLiteral("Remove from Shelf")) action->trigger();
  }
  EXPECT_EQ(removes, 1);
}

// Events on a file: whether anything opened it while the tile was made.
class OpenWatch {
 public:
  // The file must exist and be fully written before this, because writing it would count as
  // opening it. Non-blocking, so that opened() can answer at once when nothing has happened.
  explicit OpenWatch(const QString& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    // Opening or reading the file raises these events; asking for its size or times with stat
    // raises neither, so a tile may still do that.
    EXPECT_GE(inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS), 0);
  }
  ~OpenWatch() { ::close(fd_); }
  bool opened() const {
    char buffer[4096];
    // With no event waiting, the read fails at once and gives -1, hence false. Reading also takes
    // the events out of the queue, so a second call tells only what came after the first.
    return ::read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_ = -1;
};

TEST_F(EntryViewTest, AFileWhoseNameTellsItsTypeIsNeverOpened) {
  // Neither for its icon nor for a thumbnail its type cannot have.
  for (const char* name : {"notes.txt", "report.odt", "bundle.zip", "script.sh"}) {
    const ShelfEntry entry = textEntry(name);
    // Placed after the entry is written and before the tile is made, so an open seen here comes
    // from showing the file. Settling first lets background work have its chance to open it before
    // the question is asked.
    OpenWatch watch(pathOf(entry));
    EntryView tile(entry, 148);
    settleThumbnails();
    EXPECT_FALSE(watch.opened()) << name;
    EXPECT_FALSE(tile.currentPicture().isNull()) << name;
  }
}

TEST_F(EntryViewTest, ANameThatTellsNothingGetsTheIconOfItsContent) {
  // A PDF without ".pdf": the name says nothing, the first bytes do. They
  // are read off the main thread; the icon follows when the type is known.
  const ShelfEntry report = entryFor("report");
  writeFile(pathOf(report), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
  EntryView tile(report, 148);
  // Waiting for the thumbnail service is enough here, so finding the type from the content has to
  // be part of the work the service waits for.
  settleThumbnails();
  const QIcon pdfIcon = iconForMimeType(QMimeDatabase().mimeTypeForName("application/pdf"));
  const QIcon unknown =
      iconForMimeType(QMimeDatabase().mimeTypeForName("application/octet-stream"));
  // With equal icons the comparison below could not tell a recognised PDF from an unknown file.
  ASSERT_NE(pdfIcon.name(), unknown.name()) << "the theme draws PDF like any file: no test";
  EXPECT_EQ(tile.currentPicture().toImage(),
            pdfIcon.pixmap(EntryView::kPictureSize, tile.devicePixelRatioF()).toImage());
}

}  // namespace
}  // namespace tessel
