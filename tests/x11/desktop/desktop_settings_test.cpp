// The desktop's animation and colour settings: from a settings portal on a
// private session bus, and from kdeglobals when there is no bus.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>

#include "desktop/desktop_settings.h"
#include "tests/x11/support/private_display.h"

namespace tessel {
namespace {

using testing::spinUntil;

// Wraps `value` in `depth` variants.
QVariant wrapped(QVariant value, int depth) {
  for (int i = 0; i < depth; ++i) value = QVariant::fromValue(QDBusVariant(value));
  return value;
}

// Stands in for xdg-desktop-portal. Debian's (1.16 with the GTK backend)
// answers Read with the value in two variants and signals it in one; other
// portals and stand-ins have wrapped the signal's value twice.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  std::map<std::pair<QString, QString>, QVariant> values;
  int readWrapping = 2;
  int signalWrapping = 1;

  void change(const QString& group, const QString& key, const QVariant& value) {
    values[{group, key}] = value;
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
    signal << group << key << wrapped(value, signalWrapping);
    bus->send(signal);
  }

  QDBusConnection* bus = nullptr;

 public slots:
  QDBusVariant Read(const QString& group, const QString& key, const QDBusMessage& message) {
    const auto it = values.find({group, key});
    if (it == values.end()) {
      message.setDelayedReply(true);
      bus->send(message.createErrorReply("org.freedesktop.portal.Error.NotFound",
                                         "Requested setting not found"));
      return {};
    }
    // The reply's own variant is the outer one.
    return QDBusVariant(wrapped(it->second, readWrapping - 1));
  }
};

class DesktopSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("GSETTINGS_BACKEND", "memory");
  }

  // A private bus; its daemon is stopped by PID when the test ends.
  void startBus() {
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(out, nullptr);
    char address[512] = {}, pid[32] = {};
    ASSERT_NE(fgets(address, sizeof address, out), nullptr);
    ASSERT_NE(fgets(pid, sizeof pid, out), nullptr);
    pclose(out);
    busPid = std::stoi(pid);
    std::string a = address;
    a.erase(a.find_last_not_of('\n') + 1);
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(a));
  }
  void TearDown() override {
    if (busPid > 0) kill(busPid, SIGTERM);
  }

  QTemporaryDir home;
  int busPid = -1;
};

struct Wrapping {
  const char* name;
  int read;
  int signal;
};

void PrintTo(const Wrapping& w, std::ostream* os) {
  *os << w.name;
}

class PortalWrapping : public DesktopSettingsTest,
                       public ::testing::WithParamInterface<Wrapping> {};

// One process per case (CTest), so the session bus Qt connects to once is this test's.
TEST_P(PortalWrapping, ThePortalAnswersAndReportsChanges) {
  startBus();
  QDBusConnection portalBus =
      QDBusConnection::connectToBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "portal");
  ASSERT_TRUE(portalBus.isConnected());
  FakePortal portal;
  portal.bus = &portalBus;
  portal.readWrapping = GetParam().read;
  portal.signalWrapping = GetParam().signal;
  portal.values[{"org.freedesktop.appearance", "color-scheme"}] = QVariant::fromValue(uint(1));
  portal.values[{"org.gnome.desktop.interface", "enable-animations"}] = false;
  ASSERT_TRUE(portalBus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                       QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));

  DesktopSettings settings;
  int schemes = 0, motion = 0;
  QObject::connect(&settings, &DesktopSettings::colorSchemeChanged, [&] { ++schemes; });
  QObject::connect(&settings, &DesktopSettings::reduceMotionChanged, [&] { ++motion; });
  EXPECT_TRUE(spinUntil(
      [&] { return settings.colorScheme() == ColorScheme::dark && settings.reduceMotion(); }));

  portal.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));
  EXPECT_TRUE(spinUntil([&] { return settings.colorScheme() == ColorScheme::light; }));
  portal.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(1)));
  EXPECT_TRUE(spinUntil([&] { return settings.colorScheme() == ColorScheme::dark; }));
  portal.change("org.gnome.desktop.interface", "enable-animations", true);
  EXPECT_TRUE(spinUntil([&] { return !settings.reduceMotion(); }));
  EXPECT_EQ(schemes, 3);
  EXPECT_EQ(motion, 2);
}

INSTANTIATE_TEST_SUITE_P(, PortalWrapping,
                         ::testing::Values(Wrapping{"AsDebiansPortal", 2, 1},
                                           Wrapping{"SignalWrappedTwice", 2, 2},
                                           Wrapping{"ReadWrappedOnce", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a desktop that keeps its own light/dark setting (LXQt here, in
// lxqt.conf), that setting wins over the portal's, both ways and live; where
// it states nothing, the portal's counts again.
TEST_F(DesktopSettingsTest, TheDesktopsOwnSettingWinsOverThePortal) {
  startBus();
  QDBusConnection portalBus =
      QDBusConnection::connectToBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "portal");
  ASSERT_TRUE(portalBus.isConnected());
  FakePortal portal;
  portal.bus = &portalBus;
  portal.values[{"org.freedesktop.appearance", "color-scheme"}] = QVariant::fromValue(uint(2));
  ASSERT_TRUE(portalBus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                       QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));
  QDir(home.path()).mkpath("lxqt");
  const QString conf = home.filePath("lxqt/lxqt.conf");
  // As LXQt writes it: a new file renamed over the old one.
  const auto write = [&](const QByteArray& contents) {
    QFile next(conf + ".new");
    ASSERT_TRUE(next.open(QIODevice::WriteOnly));
    next.write(contents);
    next.close();
    ASSERT_EQ(std::rename(next.fileName().toUtf8().constData(), conf.toUtf8().constData()), 0);
  };
  write("[General]\ntheme=dark\n\n[Palette]\nwindow_color=#31363b\n");
  qputenv("XDG_CURRENT_DESKTOP", "LXQt");
  DesktopSettings settings;
  qunsetenv("XDG_CURRENT_DESKTOP");
  // The portal says light all along; LXQt's dark palette counts.
  EXPECT_TRUE(spinUntil([&] { return settings.colorScheme() == ColorScheme::dark; }));
  portal.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(1)));
  write("[General]\ntheme=Clearlooks\n\n[Palette]\nwindow_color=#efefef\n");
  EXPECT_TRUE(spinUntil([&] { return settings.colorScheme() == ColorScheme::light; }));
  // Nothing said any more: the portal's dark.
  write("[General]\nicon_theme=oxygen\n");
  EXPECT_TRUE(spinUntil([&] { return settings.colorScheme() == ColorScheme::dark; }));
}

TEST_F(DesktopSettingsTest, WithoutABusKdeGlobalsIsRead) {
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus").toUtf8());
  QFile globals(home.filePath("kdeglobals"));
  ASSERT_TRUE(globals.open(QIODevice::WriteOnly));
  globals.write("[General]\nColorScheme=Breeze\n\n[KDE]\nAnimationDurationFactor=0\n");
  globals.close();

  DesktopSettings settings;
  EXPECT_TRUE(spinUntil([&] { return settings.reduceMotion(); }));

  // KDE writes a new file and renames it over the old one.
  QFile next(home.filePath("kdeglobals.new"));
  ASSERT_TRUE(next.open(QIODevice::WriteOnly));
  next.write("[KDE]\nAnimationDurationFactor=0.5\n");
  next.close();
  ASSERT_EQ(
      std::rename(next.fileName().toUtf8().constData(), globals.fileName().toUtf8().constData()),
      0);
  EXPECT_TRUE(spinUntil([&] { return !settings.reduceMotion(); }));
}

// GNOME without a portal: its dconf database is read in place. A gsettings
// on the PATH that records being run shows that no process is started.
TEST_F(DesktopSettingsTest, WithoutAPortalGnomesDconfDatabaseIsReadWithoutStartingAProcess) {
  if (QStandardPaths::findExecutable("dconf").isEmpty()) GTEST_SKIP() << "no dconf compiler";
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus").toUtf8());
  qunsetenv("GSETTINGS_BACKEND");
  const QString bin = home.filePath("bin");
  const QString ran = home.filePath("gsettings-ran");
  ASSERT_TRUE(QDir().mkpath(bin));
  QFile fake(bin + "/gsettings");
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write(("#!/bin/sh\ntouch '" + ran + "'\necho false\n").toUtf8());
  fake.close();
  fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin) + ":" + path);

  // dconf replaces its database by renaming a new one over it.
  const auto writeDatabase = [&](const char* animations) {
    const QString keyFiles = home.filePath("keyfiles");
    QDir().mkpath(keyFiles);
    QFile keyFile(keyFiles + "/00-test");
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write(QByteArray("[org/gnome/desktop/interface]\nenable-animations=") + animations +
                  "\n");
    keyFile.close();
    QDir().mkpath(home.filePath("dconf"));
    const QString next = home.filePath("dconf/user.new");
    const std::string command =
        "dconf compile '" + next.toStdString() + "' '" + keyFiles.toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(std::rename(QFile::encodeName(next).constData(),
                          QFile::encodeName(home.filePath("dconf/user")).constData()),
              0);
  };
  writeDatabase("false");

  DesktopSettings settings;
  EXPECT_TRUE(spinUntil([&] { return settings.reduceMotion(); }));
  writeDatabase("true");
  EXPECT_TRUE(spinUntil([&] { return !settings.reduceMotion(); }));
  QTest::qWait(300);  // a process started at all would have run by now
  EXPECT_FALSE(QFile::exists(ran)) << "gsettings was run";
  qputenv("PATH", path);
}

}  // namespace
}  // namespace tessel

#include "desktop_settings_test.moc"
