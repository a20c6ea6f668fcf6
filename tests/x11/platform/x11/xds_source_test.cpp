/*
 * Exercises XdsSource, the side of a drag that lets a receiver name a file to be written for it,
 * against a real X server. The fixture gives XdndSelection to a window on Qt's connection and
 * offers a file name there. FakeReceiver then plays the other program: it writes a destination URI
 * into that window, sends a request and waits for the answer. A copying writer runs on a thread
 * pool and reports success or failure, which comes back as "S" or "E". The order is attach, write
 * the destination, request, await; a request made before a destination is written gets "E".
 * TearDown also fails a test that left Qt warnings behind.
 */
#include "platform/x11/xds_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <semaphore>

#include "fake_receiver.h"
#include "tests/x11/support/qt_messages.h"
#include "tests/x11/support/spin.h"
#include "store/shelf_storage.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_x11::FakeReceiver;

// A file that cannot be opened reads as an empty string, so comparing a missing copy with the
// expected bytes fails instead of throwing.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the file
// is complete on return.
void writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string hostName() {
  // The buffer starts zeroed and gethostname is given one byte less than its size, so the name is
  // terminated even if it is cut short.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The source side as a drag sets it up: a window of Qt's connection owns
// XdndSelection, as Qt's hidden selection-owner window does during a drag,
// and the offer finds it there.
class XdsSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops warnings recorded before this test, so that the check in TearDown counts only its own.
    testing_x11::takeQtWarnings();
    xds_ = XdsSource::forApplication();
    ASSERT_NE(xds_, nullptr);
    qt_ = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();

    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString());
    fs::create_directories(root_ / "store");
    fs::create_directories(root_ / "dest");
    // The fixed seed gives the same bytes in each run, so a failed comparison can be reproduced.
    std::mt19937 random(7);
    // 3 << 20 is 3,145,728 bytes. Random content holds NULs and line ends too, so a copy that
    // treated it as text or lost a block would differ.
    content_.resize(3 << 20);
    for (char& c : content_) c = static_cast<char>(random());
    writeAll(root_ / "store" / kName, content_);

    window_ = makeWindow();
    xcb_set_selection_owner(qt_, window_, atom("XdndSelection"), XCB_CURRENT_TIME);
    xcb_flush(qt_);
  }

  void TearDown() override {
    // The offer is withdrawn while its window still exists; only then is the window destroyed.
    xds_->dragEnded(false);
    xcb_destroy_window(qt_, window_);
    xcb_flush(qt_);
    // Pool jobs capture the fixture and read root_ and gate_, so they have to end before its
    // members are destroyed.
    pool_.waitForDone();
    EXPECT_EQ(testing_x11::takeQtWarnings(), QStringList());
  }

  // The window is created but not mapped, since only its properties and its ownership of the
  // selection matter here. Nothing is flushed: the caller does that after its own requests.
  xcb_window_t makeWindow() {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(qt_)).data;
    const xcb_window_t window = xcb_generate_id(qt_);
    xcb_create_window(qt_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 3, 3, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    return window;
  }

  // Atoms belong to the server, not to a connection, so one interned through the receiver is
  // equally valid on Qt's connection.
  xcb_atom_t atom(const char* name) { return receiver_.atom(name); }

  // A writer that copies the stored file the way exports do, on a pool.
  XdsSource::Writer copyingWriter() {
    return [this](const std::string& destination, std::function<void(bool)> done) {
      // Counted when the writer is asked, before the job is queued. A copy that later fails still
      // counts, which is how the tests tell a refusal by the source from a failed write.
      ++writes_;
      const fs::path source = root_ / "store" / kName;
      pool_.start([this, source, destination, done] {
        // With a gate set, the pool thread stops here until the test releases it, which holds the
        // write open for as long as the test needs.
        if (gate_) gate_->acquire();
        // Both the copy and the call to done happen on the pool thread, not on the thread that
        // asked for the write.
        done(
            ShelfStorage(root_ / "store", root_ / "state").copyForExport(source, destination).ok());
      });
    };
  }

  void offerAndAttach() {
    xds_->offer(kName, copyingWriter());
    // The event loop is served until the offer has found the window, because the tests go on to
    // read or write properties on it.
    ASSERT_TRUE(spinUntil([&] { return xds_->sourceWindow() == window_; }));
  }

  static constexpr const char* kName = "Quarterly Report.pdf";
  XdsSource* xds_ = nullptr;
  xcb_connection_t* qt_ = nullptr;
  QTemporaryDir dir_;
  fs::path root_;
  std::string content_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  // Built with the fixture, before SetUp runs, so DISPLAY must already name the test's server by
  // then.
  FakeReceiver receiver_{std::getenv("DISPLAY")};
  QThreadPool pool_;
  std::atomic<int> writes_{0};
  // Borrowed from a local of the test that sets it. Null lets copies run at once.
  std::binary_semaphore* gate_ = nullptr;
};

TEST_F(XdsSourceTest, OffersTheNameOnTheSelectionOwnerWithATerminatingNul) {
  offerAndAttach();
  const auto [type, value] = receiver_.sourceProperty(window_);
  EXPECT_EQ(type, "text/plain");
  // The comparison covers the length as well: the name has 20 characters, so the property must
  // hold 21 bytes.
  EXPECT_EQ(value, std::string(kName) + '\0');
}

TEST_F(XdsSourceTest, IgnoresASelectionOwnerOfAnotherClient) {
  xcb_set_selection_owner(qt_, XCB_WINDOW_NONE, atom("XdndSelection"), XCB_CURRENT_TIME);
  xcb_flush(qt_);
  FakeReceiver other(std::getenv("DISPLAY"));
  xcb_connection_t* c = xcb_connect(std::getenv("DISPLAY"), nullptr);
  xcb_set_selection_owner(c, other.window(), atom("XdndSelection"), XCB_CURRENT_TIME);
  // The reply itself is of no interest. It arrives after the server has handled the earlier
  // requests on this connection, so the new owner is in place before the offer is made.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xds_->offer(kName, copyingWriter());
  // There is no event to wait for when nothing should happen, so the loop runs for a fixed 200 ms
  // to give a wrong attachment time to show.
  spinUntil([] { return false; }, 200);
  EXPECT_EQ(xds_->sourceWindow(), xcb_window_t{XCB_WINDOW_NONE});
  EXPECT_EQ(receiver_.sourceProperty(other.window()).second, "");
  xcb_disconnect(c);
}

// One way a receiver may spell its request, and the file that must result from it.
struct Accepted {
  const char* label;
  std::string uri;       // with %DEST% for the destination folder
  const char* property;  // where the receiver wants the answer
  std::string fileName;  // what lands in the folder
};

// GoogleTest finds this by argument type and prints the label for a failed case instead of the
// struct's raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) {
  *os << c.label;
}

class XdsAcceptTest : public XdsSourceTest, public ::testing::WithParamInterface<Accepted> {};

TEST_P(XdsAcceptTest, CopiesByteEqualAndAnswersS) {
  offerAndAttach();
  std::string uri = GetParam().uri;
  uri.replace(uri.find("%DEST%"), 6, (root_ / "dest").string());
  // The destination has to be on the source window before the request, because the source reads it
  // from there.
  receiver_.writeDestination(window_, uri);
  receiver_.request(GetParam().property);

  const auto answer = receiver_.awaitAnswer(10000);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->type, "XdndDirectSave0");
  EXPECT_EQ(answer->format, 8);
  EXPECT_EQ(answer->value, "S");
  // The notification must repeat the selection, target and property of the request, which is what
  // a requestor matches an answer by.
  EXPECT_EQ(answer->notifiedSelection, atom("XdndSelection"));
  EXPECT_EQ(answer->notifiedTarget, atom("XdndDirectSave0"));
  EXPECT_EQ(answer->notifiedProperty, atom(GetParam().property));
  // Exactly one write: a second one for the same request would find the name already taken.
  EXPECT_EQ(writes_.load(), 1);
  EXPECT_EQ(readAll(root_ / "dest" / GetParam().fileName), content_);
}

// The rows vary the property, the host part and the escaping. In the trailing_nul row the s suffix
// keeps the final NUL, which a conversion from a plain literal would drop. In the renamed row
// %C3%BC decodes to ü, %C3%9F to ß and %E2%9C%93 to ✓. The lambda turns labels into test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Receivers, XdsAcceptTest,
    ::testing::Values(Accepted{"gtk", "file://%DEST%/Quarterly%20Report.pdf", "GDK_SELECTION",
                               "Quarterly Report.pdf"},
                      Accepted{"qt", "file://%DEST%/Quarterly%20Report.pdf", "XdndSelection",
                               "Quarterly Report.pdf"},
                      Accepted{"trailing_nul", "file://%DEST%/Quarterly%20Report.pdf\0"s,
                               "GDK_SELECTION", "Quarterly Report.pdf"},
                      Accepted{"localhost", "file://localhost%DEST%/Quarterly%20Report.pdf",
                               "GDK_SELECTION", "Quarterly Report.pdf"},
                      Accepted{"own_host", "file://" + hostName() + "%DEST%/Quarterly%20Report.pdf",
                               "GDK_SELECTION", "Quarterly Report.pdf"},
                      Accepted{"renamed_utf8", "file://%DEST%/Gr%C3%BC%C3%9Fe%20%E2%9C%93.pdf",
                               "GDK_SELECTION", "Grüße ✓.pdf"}),
    [](const auto& info) { return std::string(info.param.label); });

// A request that must not create or change a file. An empty property means that the receiver
// writes no destination at all.
struct Refused {
  const char* label;
  std::string property;  // written into the source window; %DEST% as above
  const char* answer;
  bool writes;  // whether the writer is asked at all
};

void PrintTo(const Refused& c, std::ostream* os) {
  *os << c.label;
}

class XdsRefuseTest : public XdsSourceTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(XdsRefuseTest, AnswersWithoutTouchingTheDestination) {
  offerAndAttach();
  // The file is there in each case, not just in name_taken, so that the listing at the end has one
  // exact expected value.
  writeAll(root_ / "dest" / "taken.pdf", "keep me");
  std::string property = GetParam().property;
  // The marker is optional here: the empty, relative and http rows have none.
  if (const auto at = property.find("%DEST%"); at != std::string::npos) {
    property.replace(at, 6, (root_ / "dest").string());
  }
  if (!property.empty()) receiver_.writeDestination(window_, property);
  receiver_.request();

  const auto answer = receiver_.awaitAnswer(10000);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->type, "XdndDirectSave0");
  EXPECT_EQ(answer->value, GetParam().answer);
  // When the writer is not expected, the source must have refused on the URI or the folder alone.
  // In name_taken it is asked, and the copy itself fails on the existing file.
  EXPECT_EQ(writes_.load(), GetParam().writes ? 1 : 0);
  EXPECT_EQ(readAll(root_ / "dest" / "taken.pdf"), "keep me");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / "dest")) {
    names.push_back(entry.path().filename().string());
  }
  // An exact listing also catches partial or temporary files left behind by a failed copy.
  EXPECT_EQ(names, std::vector<std::string>{"taken.pdf"});
}

// Only the foreign host is answered "F"; the other rows get "E". The dot rows are built so that
// following them would work: dest/../dest/new.pdf is dest/new.pdf, and %2e%2E decodes to "..", so
// a source that resolved them would leave new.pdf in the listing.
INSTANTIATE_TEST_SUITE_P(
    Requests, XdsRefuseTest,
    ::testing::Values(Refused{"name_taken", "file://%DEST%/taken.pdf", "E", true},
                      Refused{"early_request_before_a_uri", "", "E", false},
                      Refused{"foreign_host", "file://elsewhere.example%DEST%/new.pdf", "F", false},
                      Refused{"relative", "file:dest/new.pdf", "E", false},
                      Refused{"nul_escape", "file://%DEST%/new%00.pdf", "E", false},
                      Refused{"no_name", "file://%DEST%/", "E", false},
                      Refused{"missing_folder", "file://%DEST%/absent/new.pdf", "E", false},
                      // Each would lead back into the destination folder.
                      Refused{"dot_segments", "file://%DEST%/../dest/new.pdf", "E", false},
                      Refused{"encoded_dot_segments", "file://%DEST%/%2e%2E/dest/new.pdf", "E",
                              false},
                      Refused{"dot_segment", "file://%DEST%/./new.pdf", "E", false},
                      Refused{"http", "http://example.org/new.pdf", "E", false}),
    [](const auto& info) { return std::string(info.param.label); });

// A receiver may name any folder, through links too: the store, which would
// list what is written there as an item at the next start, is refused
// however it is reached, and a link elsewhere writes into its real folder.
TEST_F(XdsSourceTest, ADestinationIsTakenWhereItReallyIsAndNeverInTheStore) {
  fs::create_directories(root_ / "elsewhere");
  // The path of this link lies wholly inside dest, so comparing the text of the path with the
  // store's would not notice where it leads.
  fs::create_directory_symlink(root_ / "store", root_ / "dest" / "to-store");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "dest" / "to-elsewhere");
  struct Case {
    const char* label;
    std::string uri;
    const char* answer;
  };
  const std::string dest = "file://" + (root_ / "dest").string();
  const Case cases[] = {
      {"the store", "file://" + (root_ / "store").string() + "/new.pdf", "E"},
      {"the store by a link", dest + "/to-store/new.pdf", "E"},
      {"a link elsewhere", dest + "/to-elsewhere/new.pdf", "S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case makes a new offer on the same window, so it does not depend on what the case
    // before left behind.
    offerAndAttach();
    receiver_.writeDestination(window_, c.uri);
    receiver_.request();
    const auto answer = receiver_.awaitAnswer(10000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value, c.answer);
  }
  std::vector<std::string> stored;
  for (const auto& entry : fs::directory_iterator(root_ / "store"))
    stored.push_back(entry.path().filename().string());
  // Only the file from SetUp may be in the store, so neither of the first two cases wrote there,
  // whatever they answered.
  EXPECT_EQ(stored, std::vector<std::string>{kName});
  EXPECT_EQ(readAll(root_ / "elsewhere" / "new.pdf"), content_);
  // The copy must go through the link into its folder, not replace the link with something else.
  EXPECT_TRUE(fs::is_symlink(root_ / "dest" / "to-elsewhere"));
}

// Destinations that lead elsewhere than the receiver showed: a name with a
// slash in it ("sub%2Fnew.pdf" is one name, not "new.pdf" in "sub"), and
// folders named through /proc, which lead wherever our own process is
// (here its working folder), also through a link of the receiver's.
TEST_F(XdsSourceTest, ADestinationThatLeadsElsewhereThanItSaysIsRefused) {
  const fs::path ours = root_ / "our working folder";
  fs::create_directories(ours);
  // The folder exists so that a slash decoded too early would lead to a writable place:
  // "sub%2Fnew.pdf" would become sub/new.pdf and the copy would succeed. The refusal therefore
  // cannot come from a missing folder.
  fs::create_directories(root_ / "dest" / "sub");
  fs::create_directory_symlink("/proc/self/cwd", root_ / "dest" / "to-proc");
  const fs::path before = fs::current_path();
  // /proc/self/cwd now leads to this empty folder, so a write that followed it would be seen
  // there. The working folder belongs to the whole process, so the old one is put back below.
  fs::current_path(ours);
  const std::string dest = "file://" + (root_ / "dest").string();
  const struct {
    const char* label;
    std::string uri;
  } cases[] = {
      {"an encoded slash", dest + "/sub%2Fnew.pdf"},
      {"an encoded slash, lower case", dest + "/sub%2fnew.pdf"},
      {"/proc/self/cwd", "file:///proc/self/cwd/new.pdf"},
      {"our own process by its number",
       "file:///proc/" + std::to_string(::getpid()) + "/cwd/new.pdf"},
      {"a link to /proc/self/cwd", dest + "/to-proc/new.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    offerAndAttach();
    receiver_.writeDestination(window_, c.uri);
    receiver_.request();
    const auto answer = receiver_.awaitAnswer(10000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value, "E");
  }
  // A copy started by mistake could still be running, so the pool is drained before the working
  // folder changes back and the folders are checked.
  pool_.waitForDone();
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(root_ / "dest" / "sub"));
  EXPECT_TRUE(fs::is_empty(ours));
}

TEST_F(XdsSourceTest, AnswersOnlyWhenTheWriteEndsAndKeepsTheLoopRunning) {
  // Starts at zero, so the copy blocks at its first acquire.
  std::binary_semaphore gate(0);
  gate_ = &gate;
  offerAndAttach();
  receiver_.writeDestination(window_, "file://" + (root_ / "dest").string() + "/late.pdf");
  receiver_.request();

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);
  // This wait does two jobs: it checks that no answer comes while the write is held, and it gives
  // the ticker half a second to run.
  EXPECT_FALSE(receiver_.awaitAnswer(500).has_value());
  // At 20 ms about 25 ticks fit into 500 ms. Asking for 5 leaves room for a slow machine but still
  // fails if the write blocks the loop.
  EXPECT_GE(ticks, 5);  // the main thread was free while the write waited
  gate.release();
  const auto answer = receiver_.awaitAnswer(10000);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value, "S");
  EXPECT_EQ(readAll(root_ / "dest" / "late.pdf"), content_);
}

TEST_F(XdsSourceTest, ARequestorThatIsGoneGetsNoAnswerAndNoXError) {
  std::binary_semaphore gate(0);
  gate_ = &gate;
  offerAndAttach();
  receiver_.writeDestination(window_, "file://" + (root_ / "dest").string() + "/gone.pdf");
  receiver_.request();
  // Once the writer has been asked, the source has taken up the request and the copy is held at
  // the gate. Destroying the window before that would test a request that might not have been
  // read.
  ASSERT_TRUE(spinUntil([&] { return writes_.load() == 1; }));
  receiver_.destroyWindow();
  gate.release();
  pool_.waitForDone();
  // The main thread was blocked in waitForDone. Serving the loop now lets the end of the write and
  // any X error be handled before TearDown looks at the warnings.
  spinUntil([] { return false; }, 200);
  // TearDown fails on any warning, which is how Qt reports X errors.
  EXPECT_EQ(readAll(root_ / "dest" / "gone.pdf"), content_);
}

TEST_F(XdsSourceTest, ADragWithoutDropRemovesTheOfferAndLateRequestsGetE) {
  offerAndAttach();
  xds_->dragEnded(false);
  // Checked without spinning the loop: the property must be gone as soon as dragEnded returns.
  EXPECT_EQ(receiver_.sourceProperty(window_).second, "");

  receiver_.writeDestination(window_, "file://" + (root_ / "dest").string() + "/late.pdf");
  // The window still owns XdndSelection, so the request does arrive. It has to be answered, or the
  // receiver would wait in vain.
  receiver_.request();
  const auto answer = receiver_.awaitAnswer(10000);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value, "E");
  EXPECT_EQ(writes_.load(), 0);
  EXPECT_FALSE(fs::exists(root_ / "dest" / "late.pdf"));
}

// XdndFinished as a receiver sends it, from a connection of its own.
void sendXdndFinished(xcb_window_t source, xcb_window_t receiver, xcb_atom_t type) {
  xcb_connection_t* c = xcb_connect(std::getenv("DISPLAY"), nullptr);
  xcb_client_message_event_t finished{};
  finished.response_type = XCB_CLIENT_MESSAGE;
  // Format 32 makes the server treat the data as five 32-bit words; the first names the receiver's
  // window.
  finished.format = 32;
  finished.window = source;
  finished.type = type;
  finished.data.data32[0] = receiver;
  // xcb_send_event reads 32 bytes from the pointer it is given, so the event is passed in a zeroed
  // buffer of that size.
  char buffer[32] = {};
  std::memcpy(buffer, &finished, sizeof finished);
  // With an empty event mask the server delivers the event to the client that created the window,
  // which is Qt's connection here.
  xcb_send_event(c, 0, source, XCB_EVENT_MASK_NO_EVENT, buffer);
  xcb_flush(c);
  // A round trip before disconnecting, so the server has handled the event by the time this
  // returns.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
}

TEST_F(XdsSourceTest, XdndFinishedAfterADropRemovesTheOffer) {
  offerAndAttach();
  xds_->dragEnded(true);
  // A drop alone must not withdraw the offer, since the receiver may ask for the file after the
  // drag has ended.
  EXPECT_EQ(receiver_.sourceProperty(window_).second, std::string(kName) + '\0');

  sendXdndFinished(window_, receiver_.window(), atom("XdndFinished"));
  EXPECT_TRUE(spinUntil([&] { return xds_->sourceWindow() == xcb_window_t{XCB_WINDOW_NONE}; }));
  EXPECT_EQ(receiver_.sourceProperty(window_).second, "");
}

// pcmanfm sends XdndFinished while the button is still down, after the tile
// has passed over its side pane, then takes the drop in its folder view.
TEST_F(XdsSourceTest, XdndFinishedWhileTheDragRunsKeepsTheOffer) {
  offerAndAttach();
  sendXdndFinished(window_, receiver_.window(), atom("XdndFinished"));
  // A fixed wait, as the right outcome is that nothing changes; 300 ms leaves time for the message
  // to arrive and be handled.
  spinUntil([] { return false; }, 300);
  EXPECT_EQ(xds_->sourceWindow(), window_);
  EXPECT_EQ(receiver_.sourceProperty(window_).second, std::string(kName) + '\0');

  xds_->dragEnded(true);
  // The early message must not have spoiled the offer: a full request after the drop still has to
  // produce the file.
  receiver_.writeDestination(window_, "file://" + (root_ / "dest").string() + "/after.pdf");
  receiver_.request();
  const auto answer = receiver_.awaitAnswer(10000);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value, "S");
  EXPECT_EQ(readAll(root_ / "dest" / "after.pdf"), content_);
  // The drop's own XdndFinished ends it.
  sendXdndFinished(window_, receiver_.window(), atom("XdndFinished"));
  EXPECT_TRUE(spinUntil([&] { return xds_->sourceWindow() == xcb_window_t{XCB_WINDOW_NONE}; }));
}

}  // namespace
}  // namespace tessel
