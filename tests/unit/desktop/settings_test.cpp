/*
 * Checks that Settings reads and writes whole numbers in an INI file and finds that file under
 * XDG_CONFIG_HOME. Raw text is written to temporary files to see what counts as a number, and
 * values are stored through one instance and read through another, so that they must have passed
 * through the file. A missing file, a missing key and unusable text all read as nullopt.
 */
#include "desktop/settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string>

namespace tessel {
namespace {

class SettingsFile : public ::testing::Test {
 protected:
  // Neither the file nor the folders above it exist until writeRaw() or a Settings write makes
  // them.
  QString path() const { return dir_.filePath("config/Tessel/Tessel.conf"); }

  void writeRaw(const QByteArray& text) {
    // QFile::open does not create missing folders.
    QDir().mkpath(dir_.filePath("config/Tessel"));
    writeRawTo(path(), text);
  }
  static void writeRawTo(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QTemporaryDir dir_;
};

struct StoredText {
  const char* line;  // the INI line as a person or an older version wrote it
  std::optional<qint64> expected;
};

TEST_F(SettingsFile, AWholeNumberIsTextThatParsesCompletelyAsAnInteger) {
  // "75.0" is refused although its value is whole, since the text itself must be an integer. "75,
  // 80" is refused too: in an INI file QSettings takes an unquoted comma as a list separator.
  const StoredText cases[] = {
      {"ShelfOpacityPercent=75", 75},
      {"ShelfOpacityPercent=25", 25},
      {"ShelfOpacityPercent=-3", -3},
      {"ShelfOpacityPercent=75.5", std::nullopt},
      {"ShelfOpacityPercent=75.0", std::nullopt},
      {"ShelfOpacityPercent=abc", std::nullopt},
      {"ShelfOpacityPercent=75abc", std::nullopt},
      {"ShelfOpacityPercent=", std::nullopt},
      {"ShelfOpacityPercent=75, 80", std::nullopt},
      {"SomethingElse=75", std::nullopt},
  };
  int index = 0;
  for (const StoredText& c : cases) {
    SCOPED_TRACE(c.line);
    // A file of its own per case: QSettings keeps files it has read, and a
    // rewrite of the same size within the same second looks unchanged to it.
    const QString file = dir_.filePath(QString("case%1.conf").arg(index++));
    writeRawTo(file, QByteArray("[General]\n") + c.line + "\n");
    EXPECT_EQ(Settings(file).wholeNumber("ShelfOpacityPercent"), c.expected);
  }
}

TEST_F(SettingsFile, NoFileReadsAsNothingStored) {
  EXPECT_EQ(Settings(path()).wholeNumber("ShelfNightShift"), std::nullopt);
  // Reading alone must not create the file.
  EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(SettingsFile, AStoredIntegerIsWrittenAtOnceAndReadBackByAnotherInstance) {
  Settings(path()).setInteger("ShelfNightShift", 2);
  ASSERT_TRUE(QFile::exists(path())) << "the folder above the file is made on the first write";
  EXPECT_EQ(Settings(path()).wholeNumber("ShelfNightShift"), 2);
}

// The first key is put in the file by hand, so the write must merge with what is on disk and not
// replace it.
TEST_F(SettingsFile, WritingOneKeyKeepsTheOther) {
  writeRaw("[General]\nShelfNightShift=5\n");
  Settings(path()).setInteger("ShelfOpacityPercent", 50);
  const Settings reread(path());
  EXPECT_EQ(reread.wholeNumber("ShelfNightShift"), 5);
  EXPECT_EQ(reread.wholeNumber("ShelfOpacityPercent"), 50);
}

TEST(SettingsPath, FollowsXdgConfigHome) {
  QTemporaryDir home;
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
  // Computed while the variable points at the temporary home, and compared only after it has been
  // set again.
  const QString path = Settings::standardPath();
  qputenv("XDG_CONFIG_HOME", saved);
  EXPECT_EQ(path, home.path() + "/Tessel/Tessel.conf");
}

}  // namespace
}  // namespace tessel
