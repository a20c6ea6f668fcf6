// Shows one preview window (or the About window) on the real display, for
// looking at by eye and for screenshots: preview_demo PATH | --about.

#include <QApplication>
#include <QScreen>
#include <filesystem>
#include <memory>

#include "windows/about_window.h"
#include "windows/preview_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  const std::string arg = argv[1];
  const std::filesystem::path file(arg);
  std::unique_ptr<QWidget> window =
      arg == "--about" ? tessel::makeAboutWindow()
                       : tessel::makePreviewWindow(tessel::ShelfEntry(file.parent_path(), file));
  window->show();
  window->move(window->screen()->availableGeometry().center() - window->rect().center());
  return app.exec();
}
