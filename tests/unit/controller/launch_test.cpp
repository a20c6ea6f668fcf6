#include <unistd.h>

#include <QMimeData>
#include <QSystemTrayIcon>

#include "panel_view/file_drop.h"
#include "platform/quit_request.h"
#include "tests/unit/controller/shelf_fixture.h"

namespace tessel::testing {
namespace {

class Launch : public ShelfTest {};

TEST_F(Launch, ShowsTheClosedShelfWithItsItemsTheTrayMenuAndNoKeys) {
  ASSERT_TRUE(storage_.insert(makeFile("kept.txt")).ok());
  launch();

  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(frame(), kClosedFrame);
  EXPECT_TRUE(showsClosed());
  EXPECT_FALSE(isSliding());
  EXPECT_EQ(activeTimers(), 0);
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"kept.txt"}));
  EXPECT_EQ(view().tiles().size(), 1u);
  EXPECT_TRUE(hotKeys_.registered().empty());
  EXPECT_EQ(hotKeys_.badCalls, 0);

  ASSERT_NE(trayIcon(), nullptr);
  EXPECT_TRUE(trayIcon()->isVisible());
  EXPECT_EQ(trayIcon()->toolTip(), "Tessel");
  EXPECT_FALSE(trayIcon()->icon().isNull());
  EXPECT_EQ(trayIcon()->contextMenu(), &trayMenu());
  EXPECT_EQ(ticked(), (std::vector<std::string>{"Follow Desktop", "75%"}));
  EXPECT_EQ(previewWindow(), nullptr);
  EXPECT_TRUE(alerts_.shown.empty());

  // A click outside neither opens nor closes anything.
  clickOutside();
  EXPECT_FALSE(isOpen());
  EXPECT_TRUE(placements_.empty());
}

TEST_F(Launch, BringsAStoredTwentyFiveToFiftyAndWritesIt) {
  storeSettings("ShelfOpacityPercent=25\n");
  launch();
  EXPECT_EQ(storedSetting("ShelfOpacityPercent"), "50");
  EXPECT_EQ(ticked(), (std::vector<std::string>{"Follow Desktop", "50%"}));
  EXPECT_DOUBLE_EQ(glassOpacity(), 0.5);
}

TEST_F(Launch, ConnectsTheViewsBeforeTheShelfShows) {
  launch();

  // A file drag right after the launch opens the shelf for the drop.
  ASSERT_TRUE(shelfView().isReceiving());
  EXPECT_EQ(shelfView().updateFileDrag(FileDrag{{"/tmp/one.txt"}}), Qt::CopyAction);
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(placements_, (std::vector<Placement>{{true, true}}));

  // The drop goes through accept().
  EXPECT_TRUE(shelfView().dropFiles(FileDrag{{makeFile("one.txt")}}));
  EXPECT_EQ(pending(), 1);
  EXPECT_TRUE(heldOpen());

  // The tab closes it again.
  view().tab()->click();
  EXPECT_FALSE(isOpen());

  // While the copy is in flight a quit waits, and the view takes no drop.
  postQuitRequest();
  EXPECT_EQ(ended_, 0);
  EXPECT_FALSE(shelfView().isReceiving());
  EXPECT_FALSE(shelfView().dropFiles(FileDrag{{makeFile("two.txt")}}));
  EXPECT_EQ(pending(), 1);
  EXPECT_EQ(queue_.size(), 1u);
}

// Names are bytes: a name that is not UTF-8 reaches the store as it is, and
// its neighbour that a text round trip would turn it into (U+FFFD) stays a
// file of its own.
TEST_F(Launch, DroppedNamesThatAreNotUtf8AreStoredUnderTheirOwnBytes) {
  launch();
  const std::string latin1 = "caf\xe9.txt", replaced = "caf\xef\xbf\xbd.txt";
  const fs::path first = makeFile(latin1, "the Latin-1 name\n");
  const fs::path second = makeFile(replaced, "the replacement character\n");
  QMimeData data;
  data.setData(QStringLiteral("text/uri-list"),
               QByteArray::fromStdString("file://" + sources().string() + "/caf%E9.txt\r\nfile://" +
                                         sources().string() + "/caf%EF%BF%BD.txt\r\n"));
  ASSERT_TRUE(shelfView().dropFiles(readFileDrag(&data, nullptr)));
  runWorkerAndReports();

  EXPECT_TRUE(alerts_.shown.empty()) << alerts_.shown[0].informativeText.toStdString();
  ASSERT_EQ(entries().size(), 2u);
  EXPECT_EQ(entries()[0].file().filename().native(), latin1);
  EXPECT_EQ(entries()[1].file().filename().native(), replaced);
  EXPECT_EQ(readBytes(entries()[0].file()), "the Latin-1 name\n");
  EXPECT_EQ(readBytes(entries()[1].file()), "the replacement character\n");
  EXPECT_EQ(readBytes(first), "the Latin-1 name\n");
  EXPECT_EQ(readBytes(second), "the replacement character\n");
}

// From the drop target's data to the alert: a source the store refuses is a
// line of the drop's alert, like any other failure, even the root folder.
TEST_F(Launch, DroppingTheRootFolderIsAnOrdinaryFailureLine) {
  launch();
  QMimeData data;
  data.setData(QStringLiteral("text/uri-list"), "file:///\r\n");
  ASSERT_TRUE(shelfView().dropFiles(readFileDrag(&data, nullptr)));
  runWorkerAndReports();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Some items couldn’t be added.");
  EXPECT_EQ(alerts_.shown[0].informativeText,
            QString::fromStdString("/ — " + storage_.insert("/").error().description));
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(pending(), 0);
}

// SIGTERM, SIGINT or the session's quit, taken by the alert's own loop
// once the launch is over: the program ends as from any other moment.
TEST_F(Launch, AQuitWhileTheLoadAlertIsUpEndsTheProgram) {
  fs::create_directories(storeDir().parent_path());
  std::ofstream(storeDir()) << "not a folder\n";
  alerts_.onShow = [] { postQuitRequest(); };
  launch();
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(ended_, 0);
  drainMainQueue();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(ended_, 1);
  EXPECT_TRUE(hotKeys_.registered().empty());
  postQuitRequest();  // a second request changes nothing
  EXPECT_EQ(ended_, 1);
}

// A store in folders another user owns is never used: one alert at the
// launch says why, and drops are refused the same way.
TEST_F(Launch, AStoreOfAnotherUserIsOneClearAlertAndTakesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
  const fs::path tessel = storeDir().parent_path();
  fs::create_directories(tessel);
  ASSERT_EQ(::chown(tessel.c_str(), 65534, 65534), 0);
  launch();
  drainMainQueue();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Tessel couldn’t load the shelf.");
  const QString why = "“Tessel” can’t hold the shelf because it belongs to another user.";
  EXPECT_EQ(alerts_.shown[0].informativeText, why);
  EXPECT_TRUE(panel().isVisible());

  ASSERT_TRUE(shelfView().dropFiles(FileDrag{{makeFile("one.txt")}}));
  runWorkerAndReports();
  ASSERT_EQ(alerts_.shown.size(), 2u);
  EXPECT_EQ(alerts_.shown[1].informativeText, "one.txt — " + why);
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(fs::is_empty(tessel));
}

// A store folder that is a link leads elsewhere: nothing there shows as an
// item, one alert at the launch says why, and drops are refused the same way.
TEST_F(Launch, AStoreThatIsALinkIsOneClearAlertAndTakesNothing) {
  const fs::path elsewhere = root() / "documents";
  fs::create_directories(elsewhere / "userdocs");
  std::ofstream(elsewhere / "userdocs" / "thesis.txt") << "mine\n";
  fs::create_directories(storeDir().parent_path());
  fs::create_directory_symlink(elsewhere, storeDir());
  launch();
  drainMainQueue();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Tessel couldn’t load the shelf.");
  const QString why = "“Items” can’t hold the shelf because it is a link to another folder.";
  EXPECT_EQ(alerts_.shown[0].informativeText, why);
  EXPECT_TRUE(entries().empty());

  ASSERT_TRUE(shelfView().dropFiles(FileDrag{{makeFile("one.txt")}}));
  runWorkerAndReports();
  ASSERT_EQ(alerts_.shown.size(), 2u);
  EXPECT_EQ(alerts_.shown[1].informativeText, "one.txt — " + why);
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

// The launch never waits for the user: the alert comes once the panel
// stands (and the program has taken its name on the bus).
TEST_F(Launch, AStoreThatCannotBeListedIsReportedOnceThePanelShows) {
  fs::create_directories(storeDir().parent_path());
  std::ofstream(storeDir()) << "not a folder\n";
  std::vector<bool> panelVisible;
  alerts_.onShow = [&panelVisible] { panelVisible.push_back(panel().isVisible()); };

  launch();
  EXPECT_TRUE(alerts_.shown.empty());
  drainMainQueue();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Tessel couldn’t load the shelf.");
  EXPECT_EQ(panelVisible, (std::vector<bool>{true}));
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(frame(), kClosedFrame);
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace tessel::testing
