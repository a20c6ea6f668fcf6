// The icon service the tiles and the preview window share: how a file's type
// is judged (by name alone, or also by content), and which theme icon a type
// gets.

#include "thumbnails/file_icons.h"

#include <sys/stat.h>

#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace tessel {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const QByteArray& bytes) {
  QFile file(QFile::decodeName(path.c_str()));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QMimeType typeNamed(const char* name) {
  return QMimeDatabase().mimeTypeForName(QLatin1String(name));
}

TEST(FileIconsTest, TypeIsJudgedByNameAloneOrAlsoByContent) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = dir.path().toStdString();
  write(root / "notes.txt", "hello\n");
  write(root / "report", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");  // a PDF whose name does not say so
  fs::create_directory(root / "Holiday");
  fs::create_directory_symlink(root / "Holiday", root / "to holiday");
  // Opening a FIFO for reading blocks until a writer comes: its type must
  // come from its mode, never from reading it.
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  const struct {
    const char* name;
    const char* byName;
    const char* byContent;
  } cases[] = {
      {"notes.txt", "text/plain", "text/plain"},
      {"report", "application/octet-stream", "application/pdf"},
      {"Holiday", "inode/directory", "inode/directory"},
      {"to holiday", "inode/directory", "inode/directory"},  // a link is judged by its target
      {"pipe", "application/octet-stream", "inode/fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileType(root / c.name, TypeFrom::name).name(), QLatin1String(c.byName));
    EXPECT_EQ(fileType(root / c.name, TypeFrom::nameAndContent).name(), QLatin1String(c.byContent));
    EXPECT_EQ(fileIcon(root / c.name, TypeFrom::nameAndContent).name(),
              iconForMimeType(typeNamed(c.byContent)).name());
  }
}

TEST(FileIconsTest, WhatTheCallerKnowsAboutAFolderIsTaken) {
  // A listing knows from its own pass whether an entry is a folder (a link to
  // one is not): that answer wins over a fresh look at the path.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = dir.path().toStdString();
  fs::create_directory(root / "Holiday.d");
  const QMimeType byName =
      QMimeDatabase().mimeTypeForFile(QStringLiteral("x.d"), QMimeDatabase::MatchExtension);
  EXPECT_EQ(fileType(root / "Holiday.d", TypeFrom::name, false).name(), byName.name());
  EXPECT_EQ(fileType(root / "gone.txt", TypeFrom::name, true).name(),
            QLatin1String("inode/directory"));
}

TEST(FileIconsTest, EveryTypeGetsAnIconAndThemeIconsAreFoundWithoutADesktopTheme) {
  for (const QMimeType& type :
       {typeNamed("text/plain"), typeNamed("application/pdf"), typeNamed("inode/directory"),
        typeNamed("application/octet-stream"), QMimeType()}) {
    SCOPED_TRACE(type.name().toStdString());
    EXPECT_FALSE(iconForMimeType(type).isNull());
  }
  // The offscreen platform has no desktop theme; the system's Adwaita must
  // still be searched, or every file would get Qt's one plain page.
  if (!fs::exists("/usr/share/icons/Adwaita/index.theme")) GTEST_SKIP() << "no Adwaita installed";
  EXPECT_FALSE(iconForMimeType(typeNamed("text/plain")).name().isEmpty());
}

TEST(FileIconsTest, FoldersGetTheFolderIconAndOtherTypesTheirFamilysWhenTheirOwnIsMissing) {
  iconForMimeType(QMimeType());  // sets up the theme search
  EXPECT_TRUE(QIcon::hasThemeIcon(QStringLiteral("folder")));
  EXPECT_EQ(iconForMimeType(typeNamed("inode/directory")).name(), QLatin1String("folder"));

  const QMimeType text = typeNamed("text/plain");
  if (QIcon::hasThemeIcon(text.iconName()) || !QIcon::hasThemeIcon(text.genericIconName())) {
    GTEST_SKIP() << "the theme has its own text/plain icon, or no generic one";
  }
  EXPECT_EQ(iconForMimeType(text).name(), text.genericIconName());
}

}  // namespace
}  // namespace tessel
