#pragma once

// Files for tile and thumbnail tests, and a private thumbnail cache: every
// test binary that includes this points XDG_CACHE_HOME at a temporary folder
// before anything asks for a thumbnail, so no test touches the real cache.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

namespace tessel::testing {

class PrivateCacheEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_->path()));
  }
  void TearDown() override { dir_.reset(); }
  static QString thumbnails() { return qEnvironmentVariable("XDG_CACHE_HOME") + "/thumbnails"; }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

inline ::testing::Environment* const kPrivateCache =
    ::testing::AddGlobalTestEnvironment(new PrivateCacheEnvironment);

// A picture in two colours, left half `left`, right half `right`.
inline QImage twoColourImage(QSize size, QColor left, QColor right) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(right);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width() / 2; ++x) image.setPixelColor(x, y, left);
  }
  return image;
}

inline QString writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

inline QString writeImage(const QString& path, const QImage& image, const char* format = nullptr) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  return image.save(path, format) ? path : QString();
}

// The test's own paths are ASCII text; the service takes a path's bytes.
inline std::filesystem::path localPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace tessel::testing
