/*
 * Compiles small key files with the real dconf tool and checks what dconfBoolean and dconfString
 * read from the resulting bytes. The fixture's compile() turns text into a database inside a
 * temporary folder, and the tests hand those bytes straight to the readers, so no user setting is
 * touched. A value is expected only when both the full path and the type match; otherwise the
 * answer is nullopt, which stays distinct from a stored false or an empty string. The last test
 * feeds the boolean reader plain text, cut databases and changed bytes.
 */
#include "desktop/dconf_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

namespace tessel {
namespace {

constexpr std::string_view kAnimations = "/org/gnome/desktop/interface/enable-animations";

// A database as dconf writes it, compiled by dconf itself from a key file.
class DconfDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("dconf")).isEmpty()) {
      GTEST_SKIP() << "no dconf to compile a database with (scripts/setup installs dconf-cli)";
    }
  }

  // Each call counts made_ up and gets its own folder and output, so no key of an earlier case can
  // leak in: the first uses keyfiles1 and db1. The checks are EXPECT because ASSERT cannot be used
  // in a function that returns a value; after a failure the result may be empty, which the table
  // tests check for.
  QByteArray compile(const QByteArray& keyFile) {
    const QString folder = dir_.filePath(QStringLiteral("keyfiles%1").arg(++made_));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/00-test"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(keyFile);
    // Closed before the command runs, since dconf is another process and would not see text still
    // in this file's buffer.
    file.close();
    const QString out = dir_.filePath(QStringLiteral("db%1").arg(made_));
    const std::string command =
        "dconf compile '" + out.toStdString() + "' '" + folder.toStdString() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    QFile db(out);
    EXPECT_TRUE(db.open(QIODevice::ReadOnly));
    return db.readAll();
  }

  QTemporaryDir dir_;
  int made_ = 0;
};

TEST_F(DconfDatabaseTest, ReadsABooleanByItsFullPath) {
  struct Case {
    const char* name;
    QByteArray keyFile;
    std::optional<bool> animations;
  };
  const Case cases[] = {
      {"off", "[org/gnome/desktop/interface]\nenable-animations=false\n", false},
      {"on", "[org/gnome/desktop/interface]\nenable-animations=true\n", true},
      {"among others",
       "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\nenable-animations=false\n"
       "gtk-theme='Adwaita'\n\n[org/gnome/desktop/wm/preferences]\nbutton-layout=':close'\n",
       false},
      {"not set", "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n", std::nullopt},
      // The same name elsewhere is another key.
      {"same name, other folder", "[org/other/desktop/interface]\nenable-animations=false\n",
       std::nullopt},
      {"a longer key ending the same",
       "[org/gnome/desktop/interface/more]\nenable-animations=false\n", std::nullopt},
      {"another type", "[org/gnome/desktop/interface]\nenable-animations='no'\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const QByteArray db = compile(c.keyFile);
    ASSERT_FALSE(db.isEmpty()) << c.name;
    EXPECT_EQ(dconfBoolean(db, kAnimations), c.animations) << c.name;
  }
}

TEST_F(DconfDatabaseTest, ReadsAStringByItsFullPath) {
  constexpr std::string_view kMateTheme = "/org/mate/desktop/interface/gtk-theme";
  const struct {
    const char* name;
    QByteArray keyFile;
    // A stored empty string is an optional that holds an empty QString, not nullopt.
    std::optional<QString> theme;
  } cases[] = {
      {"set", "[org/mate/desktop/interface]\ngtk-theme='Adwaita-dark'\n", "Adwaita-dark"},
      {"among others",
       "[org/mate/desktop/interface]\nenable-animations=false\ngtk-theme='Menta'\n"
       "icon-theme='mate'\n",
       "Menta"},
      {"empty", "[org/mate/desktop/interface]\ngtk-theme=''\n", QString()},
      {"not text", "[org/mate/desktop/interface]\ngtk-theme=true\n", std::nullopt},
      {"not set", "[org/mate/desktop/interface]\nicon-theme='mate'\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const QByteArray db = compile(c.keyFile);
    ASSERT_FALSE(db.isEmpty()) << c.name;
    EXPECT_EQ(dconfString(db, kMateTheme), c.theme) << c.name;
  }
}

TEST_F(DconfDatabaseTest, DamagedOrForeignContentsHoldNothing) {
  const QByteArray db = compile("[org/gnome/desktop/interface]\nenable-animations=false\n");
  ASSERT_EQ(dconfBoolean(db, kAnimations), false);
  EXPECT_EQ(dconfBoolean(QByteArray(), kAnimations), std::nullopt);
  EXPECT_EQ(dconfBoolean("[org/gnome/desktop/interface]\nenable-animations=false\n", kAnimations),
            std::nullopt);
  // Cut anywhere, or with any byte changed, it reads as nothing or as what
  // it holds, never past its end (the sanitizer builds check that).
  for (qsizetype length = 0; length < db.size(); ++length) {
    // The database holds false, so a shortened copy may give false or nullopt, but true would be
    // made up.
    const auto value = dconfBoolean(db.left(length), kAnimations);
    EXPECT_NE(value, std::optional<bool>(true)) << length;
  }
  for (qsizetype at = 0; at < db.size(); ++at) {
    // The result is dropped because a changed byte may turn the stored value into true; only
    // surviving the read counts. Each pass starts from a new copy, so one byte at most differs.
    for (char byte : {'\0', '\x7f', '\xff'}) {
      QByteArray changed = db;
      changed[at] = byte;
      (void)dconfBoolean(changed, kAnimations);
    }
  }
}

}  // namespace
}  // namespace tessel
