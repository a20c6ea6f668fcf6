#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "panel_view/file_drop.h"
#include "panel_view/shelf_panel.h"
#include "platform/headless/headless_window_system.h"
#include "tests/ui/panel_view/shelf_view_peer.h"

namespace tessel {
namespace {

using Paths = std::vector<std::filesystem::path>;

// The usual source offers all three actions, so that an answer of copy is a choice made by the
// panel.
constexpr Qt::DropActions kAnyAction = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// What a drag shows of the shelf.
struct Look {
  bool tabHighlighted;
  qreal borderWidth;
  QColor borderColor;
};
const Look kHighlighted{true, 2.2, QColor(0, 122, 255)};
const Look kResting{false, 1.3, QColor::fromRgbF(1, 1, 1, 0.4)};

bool operator==(const Look& a, const Look& b) {
  return a.tabHighlighted == b.tabHighlighted && qFuzzyCompare(a.borderWidth, b.borderWidth) &&
         a.borderColor.rgba() == b.borderColor.rgba();
}
void PrintTo(const Look& l, std::ostream* os) {
  *os << "{tab " << (l.tabHighlighted ? "highlighted" : "plain") << ", border " << l.borderWidth
      << " " << l.borderColor.name(QColor::HexArgb).toStdString() << "}";
}

// Takes raw bytes and does not use setUrls(), so that a test controls the line endings, comments,
// hosts and escapes in the list.
std::unique_ptr<QMimeData> uriList(const QByteArray& text) {
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("text/uri-list"), text);
  return data;
}

// The buffer is zeroed and its last byte is held back, so a name cut to 255 characters still ends
// in a null.
std::string hostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The panel and its view, with every signal of the view's drop target
// recorded in the order it came.
class FileDropTest : public testing::Test {
 protected:
  FileDropTest() : peer(panel.view()) {
    view().update({}, 0, {1440, 800});
    view().updateReveal(1);
    panel.resize(QSizeF(view().idealWidth(), view().idealHeight()).toSize());

    QObject::connect(&view(), &ShelfView::fileDragChanged, [this](bool on) {
      calls.push_back(on ? "fileDragChanged(true)" : "fileDragChanged(false)");
    });
    QObject::connect(&view(), &ShelfView::filesDropped, [this](const Paths& paths) {
      calls.push_back("filesDropped");
      received = paths;
      lookWhileReceiving = look();
    });
    QObject::connect(&view(), &ShelfView::contentDropped, [this](const DroppedContent& content) {
      calls.push_back("contentDropped");
      receivedContent = content;
    });
  }

  ShelfView& view() { return panel.view(); }

  Look look() const {
    return {peer.tab()->highlighted(), peer.border()->borderWidth(), peer.border()->color()};
  }

  // One position of a drag, delivered as Qt delivers it: on arrival an
  // enter, and after it, as after every position, a move that starts out
  // with the last action taken. What the platform is told: the move's answer.
  Qt::DropAction position(const QMimeData& data, Qt::DropActions actions = kAnyAction,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Each position is one pixel lower than the last, so repeated positions are real movements.
    const QPoint at = middle() + QPoint(0, moves++);
    if (!over) {
      over = true;
      lastAction = Qt::IgnoreAction;
      QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, modifiers);
      QApplication::sendEvent(&panel, &enter);
      enterTaken = enter.isAccepted();
      if (enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction)
        lastAction = enter.dropAction();
    }
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, modifiers);
    // The move arrives already accepted when the source still offers the last action, so a panel
    // that refuses must ignore it outright; leaving the event alone would count as a yes.
    if (lastAction != Qt::IgnoreAction && (actions & lastAction)) {
      move.setDropAction(lastAction);
      move.accept();
    }
    QApplication::sendEvent(&panel, &move);
    lastAnswerRect = move.answerRect();
    // A refused move and an accepted one with no action both come out as IgnoreAction, and the
    // next move then starts unaccepted.
    lastAction = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    return lastAction;
  }

  void leave() {
    over = false;
    QDragLeaveEvent event;
    QApplication::sendEvent(&panel, &event);
  }

  // Whether the drop was taken, and as what.
  Qt::DropAction drop(const QMimeData& data, Qt::DropActions actions = kAnyAction) {
    // Ends the drag for the fixture, so the next position() sends an enter again. No position need
    // come first: the drop event is delivered on its own.
    over = false;
    QDropEvent event(QPointF(middle()), actions, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &event);
    return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
  }

  QPoint middle() const { return QPoint(panel.width() / 2, panel.height() / 2); }

  ShelfItems items;
  headless::WindowSystem windowSystem;
  ShelfPanel panel{windowSystem};
  ShelfViewTestPeer peer;
  std::vector<std::string> calls;
  Paths received;
  std::optional<DroppedContent> receivedContent;
  std::optional<Look> lookWhileReceiving;
  QRect lastAnswerRect;
  bool over = false;
  bool enterTaken = false;
  int moves = 0;
  Qt::DropAction lastAction = Qt::IgnoreAction;
};

// Neither local files nor content the shelf takes (text, a web link, an
// image's bytes: see content_drop_test.cpp).
TEST_F(FileDropTest, DragsWithNothingToTakeAreNotConsidered) {
  struct Case {
    const char* name;
    std::function<void(QMimeData&)> fill;
  };
  const std::vector<Case> cases = {
      {"an image of this process only",
       [](QMimeData& d) {
         QImage image(4, 4, QImage::Format_ARGB32);
         image.fill(Qt::red);
         d.setImageData(image);
       }},
      {"an empty uri list",
       [](QMimeData& d) { d.setData(QStringLiteral("text/uri-list"), "# nothing\r\n"); }},
      {"remote files only",
       [](QMimeData& d) {
         d.setData(QStringLiteral("text/uri-list"),
                   "sftp://example.org/home/a\r\nfile://elsewhere.example.org/tmp/b\r\n");
       }},
      {"remote files, as a Qt source also offers them as text",
       [](QMimeData& d) {
         d.setData(QStringLiteral("text/uri-list"), "file://elsewhere.example.org/tmp/b\r\n");
         d.setText(QStringLiteral("file://elsewhere.example.org/tmp/b"));
       }},
      {"a script address",
       [](QMimeData& d) {
         d.setData(QStringLiteral("_NETSCAPE_URL"), "javascript:alert(1)\nTitle");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    QMimeData data;
    c.fill(data);

    EXPECT_EQ(position(data), Qt::IgnoreAction);
    EXPECT_FALSE(enterTaken);
    EXPECT_EQ(position(data), Qt::IgnoreAction);
    EXPECT_EQ(look(), kResting);
    leave();
    EXPECT_EQ(drop(data), Qt::IgnoreAction);

    // The view's own rule, for whatever would reach it.
    const FileDrag info = readFileDrag(&data, nullptr);
    EXPECT_EQ(view().updateFileDrag(info), Qt::IgnoreAction);
    EXPECT_FALSE(view().canDropFiles(info));
    EXPECT_EQ(look(), kResting);
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(FileDropTest, FilesOverThePanelAndAwayHighlightThenRestore) {
  const auto data = uriList("file:///tmp/report.pdf\r\n");

  EXPECT_EQ(position(*data), Qt::CopyAction);
  EXPECT_EQ(look(), kHighlighted);
  EXPECT_EQ(position(*data), Qt::CopyAction);
  // Not the whole panel: the platform is to report every movement.
  EXPECT_FALSE(lastAnswerRect.contains(panel.rect()));

  leave();
  EXPECT_EQ(look(), kResting);
  // Enter and move for the first position, a move for the second.
  EXPECT_EQ(calls, std::vector<std::string>({"fileDragChanged(true)", "fileDragChanged(true)",
                                             "fileDragChanged(true)", "fileDragChanged(false)"}));
}

// Data that counts how often its list is read: on X11 each read of a drag's
// data is a round trip to the source.
class CountingMimeData : public QMimeData {
 public:
  mutable int listReads = 0;

 protected:
  QVariant retrieveData(const QString& type, QMetaType preferred) const override {
    if (type == QStringLiteral("text/uri-list")) ++listReads;
    return QMimeData::retrieveData(type, preferred);
  }
};

TEST_F(FileDropTest, TheListIsReadOnceWhenTheDragEntersNotOnEveryMovementNorOnTheDrop) {
  CountingMimeData data;
  data.setData(QStringLiteral("text/uri-list"), "file:///tmp/a\r\nfile:///tmp/b\r\n");
  for (int i = 0; i < 5; ++i) ASSERT_EQ(position(data), Qt::CopyAction);
  EXPECT_EQ(data.listReads, 1);
  EXPECT_EQ(drop(data), Qt::CopyAction);
  EXPECT_EQ(data.listReads, 1);
  EXPECT_EQ(received, Paths({"/tmp/a", "/tmp/b"}));

  // Each drag is read anew.
  ASSERT_EQ(position(data), Qt::CopyAction);
  EXPECT_EQ(data.listReads, 2);
  leave();
}

TEST_F(FileDropTest, NeverMovesOrLinksWhateverTheSourceProposes) {
  const auto data = uriList("file:///tmp/report.pdf\r\n");
  // Shift asks a move of a source that allows one.
  EXPECT_EQ(position(*data, Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier), Qt::CopyAction);
  // The answer matters to the source: told that a move was done, it may delete its original.
  EXPECT_EQ(drop(*data, Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);

  // These sources offer no copy. The panel refuses them without a single callback of the view, so
  // not even dragChanged is recorded.
  for (const Qt::DropActions actions :
       {Qt::DropActions(Qt::MoveAction), Qt::DropActions(Qt::LinkAction),
        Qt::DropActions(Qt::MoveAction | Qt::LinkAction)}) {
    calls.clear();
    received.clear();
    EXPECT_EQ(position(*data, actions), Qt::IgnoreAction);
    EXPECT_EQ(drop(*data, actions), Qt::IgnoreAction);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(look(), kResting);
  }
}

TEST_F(FileDropTest, WhileQuittingTheDragIsReportedButRefused) {
  view().setReceiving(false);
  const auto data = uriList("file:///tmp/a\r\nfile:///tmp/b\r\n");

  // Whether it leaves or is dropped all the same, the drag is seen to end,
  // so that the shelf it opened can close again.
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped" : "left");
    calls.clear();
    EXPECT_EQ(position(*data), Qt::IgnoreAction);
    EXPECT_EQ(position(*data), Qt::IgnoreAction);
    EXPECT_EQ(look(), kResting);
    EXPECT_EQ(calls, std::vector<std::string>(3, "fileDragChanged(true)"));
    if (dropped) {
      EXPECT_EQ(drop(*data), Qt::IgnoreAction);
    } else {
      leave();
    }
    EXPECT_EQ(calls.back(), "fileDragChanged(false)");
    EXPECT_EQ(look(), kResting);
    EXPECT_TRUE(received.empty());
  }

  // And the view's drop on its own.
  calls.clear();
  EXPECT_FALSE(view().dropFiles(readFileDrag(data.get(), nullptr)));
  EXPECT_EQ(calls, std::vector<std::string>({"fileDragChanged(false)"}));
  EXPECT_EQ(look(), kResting);

  // Taken again once the view receives.
  view().setReceiving(true);
  calls.clear();
  EXPECT_EQ(position(*data), Qt::CopyAction);
  EXPECT_EQ(drop(*data), Qt::CopyAction);
  EXPECT_EQ(received, Paths({"/tmp/a", "/tmp/b"}));
}

TEST_F(FileDropTest, ADropOfThreeFilesHandsThemOverInOrderThenEndsTheDrag) {
  const Paths expected = {"/tmp/shelf drop/café.txt", "/tmp/shelf drop/folder", "/tmp/b.bin"};
  struct Source {
    const char* name;
    std::function<std::unique_ptr<QMimeData>()> make;
  };
  const std::vector<Source> sources = {
      // As GTK file managers send it: encoded bytes, CRLF, a folder with a slash.
      {"GTK",
       [] {
         return uriList(
             "file:///tmp/shelf%20drop/caf%C3%A9.txt\r\nfile:///tmp/shelf%20drop/folder/\r\n"
             "file:///tmp/b.bin\r\n");
       }},
      // As a Qt program builds it.
      {"Qt",
       [&expected] {
         auto data = std::make_unique<QMimeData>();
         QList<QUrl> urls;
         for (const auto& p : expected)
           urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p.string())));
         data->setUrls(urls);
         return data;
       }},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    received.clear();
    const auto data = source.make();

    ASSERT_EQ(position(*data), Qt::CopyAction);
    calls.clear();
    EXPECT_EQ(drop(*data), Qt::CopyAction);
    EXPECT_EQ(received, expected);
    EXPECT_EQ(lookWhileReceiving, kHighlighted);
    EXPECT_EQ(look(), kResting);
    // The files, then the end of the drag.
    EXPECT_EQ(calls, std::vector<std::string>({"filesDropped", "fileDragChanged(false)"}));
  }
}

// A drop refused by the view after the drag was over it (the program began
// to quit meanwhile) still ends the drag, on the view's own drop and on the
// panel's.
TEST_F(FileDropTest, ADropNotTakenStillEndsTheDrag) {
  const auto data = uriList("file:///tmp/a\r\n");
  ASSERT_EQ(position(*data), Qt::CopyAction);
  ASSERT_EQ(look(), kHighlighted);
  view().setReceiving(false);
  calls.clear();
  EXPECT_FALSE(view().dropFiles(readFileDrag(data.get(), nullptr)));
  EXPECT_EQ(look(), kResting);
  EXPECT_EQ(calls, std::vector<std::string>({"fileDragChanged(false)"}));
  leave();

  view().setReceiving(true);
  ASSERT_EQ(position(*data), Qt::CopyAction);
  view().setReceiving(false);
  calls.clear();
  EXPECT_EQ(drop(*data), Qt::IgnoreAction);
  EXPECT_EQ(look(), kResting);
  EXPECT_EQ(calls, std::vector<std::string>({"fileDragChanged(false)"}));
  EXPECT_TRUE(received.empty());
}

TEST_F(FileDropTest, OnlyLocalFileUrisAreTaken) {
  const std::string host = hostName();
  // An empty name would leave the fifth path's URI without a host, just like the first, and the
  // machine's own name would go untested.
  ASSERT_FALSE(host.empty());
  const auto data =
      uriList(QByteArray::fromStdString("file:///tmp/one\r\n"
                                        "http://example.org/two\r\n"
                                        "sftp://example.org/home/three\r\n"
                                        "# a comment\r\n"
                                        "file://elsewhere.example.org/tmp/four\r\n"
                                        "file://" +
                                        host +
                                        "/tmp/five\r\n"
                                        "file://localhost/tmp/six\r\n"
                                        "smb://server/share/seven\r\n"
                                        "file:///tmp/eight?query\r\n"));

  // One usable entry is enough for the drag to be accepted; the rest are left out at the drop. Of
  // the eight URIs three remain: the one with no host, the one with this machine's name and the
  // one with localhost. A file URI with a query is left out too.
  ASSERT_EQ(position(*data), Qt::CopyAction);
  ASSERT_EQ(drop(*data), Qt::CopyAction);
  EXPECT_EQ(received, Paths({"/tmp/one", "/tmp/five", "/tmp/six"}));
}

TEST_F(FileDropTest, ADragFromTheShelfsOwnTileChangesNothing) {
  view().update(items.make(1), 0, {1440, 800});
  ASSERT_EQ(peer.tiles().size(), 1u);
  EntryView* tile = peer.tiles().front();
  QObject partOfTile(tile);
  const auto data = uriList("file:///tmp/a\r\n");

  // Another drag left the shelf highlighted: a tile's drag must not undo it.
  ASSERT_EQ(view().updateFileDrag(readFileDrag(data.get(), nullptr)), Qt::CopyAction);
  ASSERT_EQ(look(), kHighlighted);

  for (const QObject* source :
       {static_cast<const QObject*>(tile), static_cast<const QObject*>(&partOfTile)}) {
    calls.clear();
    const FileDrag info = readFileDrag(data.get(), source);
    EXPECT_EQ(view().updateFileDrag(info), Qt::IgnoreAction);
    EXPECT_FALSE(view().canDropFiles(info));
    EXPECT_FALSE(view().dropFiles(info));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(look(), kHighlighted);
  }

  // Any other widget of the shelf is not a tile.
  calls.clear();
  EXPECT_EQ(view().updateFileDrag(readFileDrag(data.get(), peer.card())), Qt::CopyAction);
  EXPECT_FALSE(calls.empty());
}

// What browsers and editors drag: taken as content, highlighted as files
// are, and the image's bytes read only at the drop (on X11 each read asks
// the source, and a picture may be large).
class CountingImageData : public QMimeData {
 public:
  mutable int imageReads = 0;

 protected:
  QVariant retrieveData(const QString& type, QMetaType preferred) const override {
    if (type == QStringLiteral("image/png")) ++imageReads;
    return QMimeData::retrieveData(type, preferred);
  }
};

TEST_F(FileDropTest, ContentIsHighlightedAsFilesAreAndReadAtTheDrop) {
  const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR rest", 24);
  CountingImageData data;
  data.setData(QStringLiteral("image/png"), png);
  data.setData(QStringLiteral("_NETSCAPE_URL"), "https://example.org/pics/red.png\nred");
  data.setText(QStringLiteral("https://example.org/pics/red.png"));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(position(data), Qt::CopyAction);
  EXPECT_EQ(look(), kHighlighted);
  EXPECT_EQ(data.imageReads, 0);
  EXPECT_EQ(drop(data), Qt::CopyAction);
  EXPECT_EQ(data.imageReads, 1);
  EXPECT_EQ(look(), kResting);
  EXPECT_EQ(calls.back(), "fileDragChanged(false)");
  ASSERT_TRUE(receivedContent);
  EXPECT_EQ(receivedContent->kind, DroppedContent::Kind::image);
  EXPECT_EQ(receivedContent->bytes, png.toStdString());
  EXPECT_EQ(receivedContent->url, "https://example.org/pics/red.png");
  EXPECT_TRUE(received.empty());
}

// Offered, but nothing of it can be kept after all: the drop is refused.
TEST_F(FileDropTest, ContentThatCannotBeKeptIsRefusedAtTheDrop) {
  QMimeData data;
  data.setData(QStringLiteral("image/png"), "<html>not a picture</html>");
  ASSERT_EQ(position(data), Qt::CopyAction);
  EXPECT_EQ(drop(data), Qt::IgnoreAction);
  EXPECT_EQ(look(), kResting);
  EXPECT_FALSE(receivedContent);
  EXPECT_EQ(calls.back(), "fileDragChanged(false)");
}

TEST_F(FileDropTest, TextAndLinksAreTakenAsContentAndFilesBeforeEither) {
  {
    QMimeData text;
    text.setText(QStringLiteral("a line of plain text"));
    ASSERT_EQ(position(text), Qt::CopyAction);
    EXPECT_EQ(drop(text), Qt::CopyAction);
    ASSERT_TRUE(receivedContent);
    EXPECT_EQ(receivedContent->kind, DroppedContent::Kind::text);
  }
  {
    const auto files = uriList("file:///tmp/report.pdf\r\n");
    files->setText(QStringLiteral("file:///tmp/report.pdf"));
    receivedContent.reset();
    ASSERT_EQ(position(*files), Qt::CopyAction);
    EXPECT_EQ(drop(*files), Qt::CopyAction);
    EXPECT_EQ(received, Paths({"/tmp/report.pdf"}));
    EXPECT_FALSE(receivedContent);
  }
  // While quitting, content is refused as files are.
  view().setReceiving(false);
  QMimeData text;
  text.setText(QStringLiteral("late"));
  receivedContent.reset();
  EXPECT_EQ(position(text), Qt::IgnoreAction);
  EXPECT_EQ(drop(text), Qt::IgnoreAction);
  EXPECT_FALSE(receivedContent);
}

// The card's menu: "Paste" adds what the clipboard holds as a drop would.
TEST_F(FileDropTest, PasteAddsTheClipboardsFilesOrContent) {
  const auto triggerPaste = [this] {
    std::unique_ptr<QMenu> menu(view().cardMenu());
    const QList<QAction*> actions = menu->actions();
    EXPECT_EQ(actions.size(), 1);
    if (actions.isEmpty()) return false;
    EXPECT_EQ(actions.front()->text(), QStringLiteral("Paste"));
    const bool enabled = actions.front()->isEnabled();
    if (enabled) actions.front()->trigger();
    return enabled;
  };
  QClipboard* clipboard = QGuiApplication::clipboard();

  auto files = std::make_unique<QMimeData>();
  files->setData(QStringLiteral("x-special/gnome-copied-files"),
                 "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/c");
  clipboard->setMimeData(files.release());
  EXPECT_TRUE(triggerPaste());
  EXPECT_EQ(received, Paths({"/tmp/a b.txt", "/tmp/c"}));

  auto link = std::make_unique<QMimeData>();
  const std::u16string mozUrl = u"https://example.org/\nExample";
  link->setData(QStringLiteral("text/x-moz-url"),
                QByteArray(reinterpret_cast<const char*>(mozUrl.data()),
                           static_cast<qsizetype>(2 * mozUrl.size())));
  clipboard->setMimeData(link.release());
  EXPECT_TRUE(triggerPaste());
  ASSERT_TRUE(receivedContent);
  EXPECT_EQ(receivedContent->kind, DroppedContent::Kind::link);
  EXPECT_EQ(receivedContent->title, "Example");

  clipboard->clear();
  receivedContent.reset();
  received.clear();
  EXPECT_FALSE(triggerPaste());
  auto text = std::make_unique<QMimeData>();
  text->setText(QStringLiteral("words"));
  clipboard->setMimeData(text.release());
  view().setReceiving(false);
  EXPECT_FALSE(triggerPaste());
  view().paste();
  EXPECT_FALSE(receivedContent);
  EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace tessel
