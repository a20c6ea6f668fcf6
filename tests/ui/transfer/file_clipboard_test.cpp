// Copy's clipboard data and the document portal's key in it, on Qt's
// offscreen platform, whose clipboard lives in this process.

#include "transfer/file_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_transfer.h"

namespace tessel::testing {
namespace {

const QString kFormat = QString::fromLatin1(kFileTransferFormat);

const QMimeData* clipboard() {
  return QGuiApplication::clipboard()->mimeData();
}

class HeldPortal final : public FileTransferPortal {
 public:
  bool running = true;
  std::vector<std::string> calls;
  std::optional<Started> pending;

  bool available() const override { return running; }
  void start(const std::filesystem::path& path, Started started) override {
    calls.push_back("start " + path.native());
    pending = std::move(started);
  }
  // What a wait for the key gives.
  std::optional<Result<std::string>> waited;
  Result<std::string> startWithin(const std::filesystem::path& path,
                                  std::chrono::milliseconds within) override {
    calls.push_back("startWithin " + path.native() + " " + std::to_string(within.count()) + "ms");
    // The data must not be on the clipboard yet: its types would be fixed
    // without the key.
    const QMimeData* now = clipboard();
    calls.push_back(now && now->hasFormat("text/uri-list") ? "while set" : "before set");
    return waited ? *waited : Result<std::string>(PlatformError{});
  }
  void stop(const std::string& key, std::chrono::milliseconds) override {
    calls.push_back("stop " + key);
  }
  void stopWith(const std::string& key, QObject& owner) override {
    QObject::connect(&owner, &QObject::destroyed, [this, key] { stop(key, {}); });
  }
  void answer(Result<std::string> key) {
    ASSERT_TRUE(pending.has_value());
    Started started = std::move(*pending);
    pending.reset();
    started(std::move(key));
  }
};

// The key joins the copy it was made for and ends when the clipboard takes
// something else; a key for a copy already replaced is handed back at once.
TEST(CopyStoredFile, ThePortalsKeyJoinsItsCopyAndEndsWithIt) {
  HeldPortal portal;
  std::vector<PlatformError> failures;
  auto failed = [&](const PlatformError& error) { failures.push_back(error); };

  copyStoredFile("/store/c1/notes.txt", &portal, failed);
  EXPECT_EQ(clipboard()->data("text/uri-list"), "file:///store/c1/notes.txt\r\n");
  EXPECT_FALSE(clipboard()->hasFormat(kFormat)) << "a key before the portal gave one";
  portal.answer(std::string("key-1"));
  EXPECT_EQ(clipboard()->data(kFormat), "key-1");
  EXPECT_EQ(clipboard()->data("x-special/gnome-copied-files"), "copy\nfile:///store/c1/notes.txt");
  QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
  EXPECT_EQ(portal.calls, (std::vector<std::string>{"start /store/c1/notes.txt", "stop key-1"}));

  portal.calls.clear();
  copyStoredFile("/store/c2/late.txt", &portal, failed);
  copyStoredFile("/store/c3/next.txt", nullptr, failed);
  portal.answer(std::string("key-2"));
  EXPECT_EQ(portal.calls, (std::vector<std::string>{"start /store/c2/late.txt", "stop key-2"}));
  EXPECT_FALSE(clipboard()->hasFormat(kFormat));
  EXPECT_TRUE(failures.empty());
}

TEST(CopyStoredFile, AFailingOrMissingPortalLeavesTheCopyAsItWas) {
  HeldPortal portal;
  std::vector<PlatformError> failures;
  const PlatformError refused{errnoCode(EACCES), "/store/c1/notes.txt", "No."};
  copyStoredFile("/store/c1/notes.txt", &portal,
                 [&](const PlatformError& error) { failures.push_back(error); });
  portal.answer(refused);
  EXPECT_EQ(failures, std::vector<PlatformError>{refused});
  EXPECT_FALSE(clipboard()->hasFormat(kFormat));
  EXPECT_EQ(clipboard()->data("x-special/mate-copied-files"), "copy\nfile:///store/c1/notes.txt");

  portal.running = false;
  portal.calls.clear();
  copyStoredFile("/store/c1/notes.txt", &portal, nullptr);
  EXPECT_TRUE(portal.calls.empty()) << "a portal that does not run was asked";
  EXPECT_EQ(clipboard()->data("text/uri-list"), "file:///store/c1/notes.txt\r\n");
}

// Where the clipboard's types are fixed when its data is set (Wayland), the
// key is waited for, briefly, and is in the data from the start; a failing
// or slow portal leaves the copy without it.
TEST(CopyStoredFile, WithTypesFixedWhenSetTheKeyIsWaitedForFirst) {
  HeldPortal portal;
  std::vector<PlatformError> failures;
  auto failed = [&](const PlatformError& error) { failures.push_back(error); };
  QGuiApplication::clipboard()->clear();

  portal.waited = std::string("key-3");
  copyStoredFile("/store/c1/notes.txt", &portal, failed, ClipboardTypes::fixedWhenSet);
  EXPECT_EQ(clipboard()->data(kFormat), "key-3");
  EXPECT_EQ(clipboard()->data("x-special/gnome-copied-files"), "copy\nfile:///store/c1/notes.txt");
  EXPECT_FALSE(portal.pending.has_value()) << "started a second transfer";
  QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
  EXPECT_EQ(portal.calls, (std::vector<std::string>{"startWithin /store/c1/notes.txt 100ms",
                                                    "before set", "stop key-3"}));

  const PlatformError slow{errnoCode(ETIMEDOUT), "/store/c2/late.txt", "No answer."};
  portal.calls.clear();
  portal.waited = slow;
  copyStoredFile("/store/c2/late.txt", &portal, failed, ClipboardTypes::fixedWhenSet);
  EXPECT_FALSE(clipboard()->hasFormat(kFormat));
  EXPECT_EQ(clipboard()->data("text/uri-list"), "file:///store/c2/late.txt\r\n");
  EXPECT_EQ(failures, std::vector<PlatformError>{slow});

  portal.running = false;
  portal.calls.clear();
  copyStoredFile("/store/c3/next.txt", &portal, failed, ClipboardTypes::fixedWhenSet);
  EXPECT_TRUE(portal.calls.empty()) << "a portal that does not run was asked";
  EXPECT_EQ(clipboard()->data("text/uri-list"), "file:///store/c3/next.txt\r\n");
}

}  // namespace
}  // namespace tessel::testing
