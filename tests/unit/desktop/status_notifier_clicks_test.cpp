/*
 * Checks that a tray host's D-Bus calls to a status notifier item are noticed as clicks, along
 * with the point they carry. The host connection calls an item on a second connection of a private
 * bus; watchStatusNotifierClicks() observes the calls and takeStatusNotifierClick() hands the
 * point out once. The watch has to be started before the calls, and the item still receives each
 * of them.
 */
#include "desktop/status_notifier_clicks.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <optional>
#include <string>

#include "tests/support/private_bus.h"
#include "tests/unit/platform/spin_until.h"

namespace tessel {
namespace {

using testing::PrivateBus;
using testing::spinUntil;

[[maybe_unused]] ::testing::Environment* const bus =
    ::testing::AddGlobalTestEnvironment(new PrivateBus);

// An item at Qt's path that only counts the calls it is given.
class CountingItem : public QDBusVirtualObject {
 public:
  int calls = 0;
  QString introspect(const QString&) const override { return {}; }
  // Returning true tells Qt the message was handled, so it does not answer with an error of its
  // own.
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
    ++calls;
    return true;
  }
};

// The item and the host on connections of their own, as two processes.
class StatusNotifierClicksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The watch starts before any call is sent. The take at the end of SetUp drops a click left
    // over from before, so each test begins with none.
    watchStatusNotifierClicks();
    ASSERT_TRUE(item_.isConnected() && host_.isConnected());
    ASSERT_TRUE(item_.registerVirtualObject("/StatusNotifierItem", &counting_));
    (void)takeStatusNotifierClick();
  }
  void TearDown() override {
    // Unregistered first, because the connection refers to counting_, which is destroyed after
    // this.
    item_.unregisterObject("/StatusNotifierItem");
    QDBusConnection::disconnectFromBus("item");
    QDBusConnection::disconnectFromBus("host");
  }

  // The host's call, once the item has been given it.
  void hostCalls(const char* interface, const char* member, QVariantList arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(item_.baseService(), "/StatusNotifierItem",
                                                       interface, member);
    call.setArguments(arguments);
    call.setDelayedReply(false);
    // Noted before sending, so the wait ends on this call and not on an earlier one. Once the item
    // has counted it, the test can ask for the click at once, even where none is expected.
    const int before = counting_.calls;
    ASSERT_TRUE(host_.send(call));
    ASSERT_TRUE(spinUntil([&] { return counting_.calls > before; }));
  }

  // Opened when the fixture is constructed, before SetUp checks them; the names are those TearDown
  // disconnects.
  QDBusConnection item_ = QDBusConnection::connectToBus(PrivateBus::address(), "item");
  QDBusConnection host_ = QDBusConnection::connectToBus(PrivateBus::address(), "host");
  CountingItem counting_;
};

TEST_F(StatusNotifierClicksTest, AClickReportsTheHostsPointOnce) {
  const struct {
    const char* interface;
    const char* member;
    QVariantList arguments;
    std::optional<QPoint> point;
  } cases[] = {
      {"org.kde.StatusNotifierItem", "Activate", {1200, 12}, QPoint(1200, 12)},
      {"org.kde.StatusNotifierItem", "ContextMenu", {30, 790}, QPoint(30, 790)},
      {"org.kde.StatusNotifierItem", "SecondaryActivate", {7, 9}, QPoint(7, 9)},
      // A click from the keyboard, with no place.
      {"org.kde.StatusNotifierItem", "Activate", {0, 0}, std::nullopt},
      // Not a click.
      {"org.kde.StatusNotifierItem", "Scroll", {3, QStringLiteral("vertical")}, std::nullopt},
      {"org.example.Item", "Activate", {40, 50}, std::nullopt},
  };
  for (const auto& c : cases) {
    hostCalls(c.interface, c.member, c.arguments);
    EXPECT_EQ(takeStatusNotifierClick(), c.point) << c.interface << " " << c.member;
    // The first take must clear the stored point, or the next case would see this one's click.
    EXPECT_EQ(takeStatusNotifierClick(), std::nullopt) << "reported twice: " << c.member;
  }
}

}  // namespace
}  // namespace tessel
