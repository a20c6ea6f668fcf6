// The preview window's folder listing of many entries: building it, showing
// it laid out and painted once, and destroying it, against a QListWidget
// filled with as many plain text items in the same window, in the same run.
// Medians of several rounds, the two taking turns to go first. The goal is a
// listing no slower than the plain list widget.
//
//   tessel_windows_bench [entries] [rounds]   (defaults 5000, 9)

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/preview_window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr QRect kBounds{0, 0, 560, 420};

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A mix of names the way a real folder has them: several types, a few
// subfolders, numbers that sort by value.
void populate(const fs::path& folder, long count) {
  static const char* const kExtensions[] = {".txt", ".pdf", ".png", ".jpg", ".cpp", ".md", ""};
  for (long i = 1; i <= count; ++i) {
    const std::string name = "item " + std::to_string(i);
    if (i % 50 == 0) {
      fs::create_directory(folder / name);
    } else {
      std::ofstream(folder / (name + kExtensions[i % 7])) << i << '\n';
    }
  }
}

struct Timing {
  double shown = 0;      // built, laid out and painted
  double destroyed = 0;  // deleting the window afterwards
  double total() const { return shown + destroyed; }
};

// Builds the content into a window of the preview's size, shows it, lets it
// lay out and paint, then deletes it.
Timing measure(const std::function<QWidget*()>& content) {
  Timing timing;
  const Clock::time_point start = Clock::now();
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content());
  window->resize(kBounds.size());
  window->show();
  QApplication::processEvents();
  window->repaint();
  timing.shown = millisecondsSince(start);
  const Clock::time_point end = Clock::now();
  window.reset();
  QApplication::processEvents();
  timing.destroyed = millisecondsSince(end);
  return timing;
}

// The offscreen platform says on every show that it cannot pass size hints
// on; the rest of Qt's messages still come through.
QtMessageHandler qtHandler = nullptr;
void withoutSizeHintNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("propagateSizeHints"))) return;
  if (qtHandler) qtHandler(type, context, text);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qtHandler = qInstallMessageHandler(withoutSizeHintNotes);
  QApplication app(argc, argv);
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5000;
  const long rounds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 9;
  QTemporaryDir dir;
  if (!dir.isValid() || count <= 0 || rounds <= 0) return 2;
  const fs::path folder = fs::path(dir.path().toStdString()) / "many";
  fs::create_directory(folder);
  populate(folder, count);

  const auto listing = [&] {
    return static_cast<QWidget*>(tessel::folderPreview(folder, kBounds));
  };
  const auto baseline = [&] {
    auto* list = new QListWidget;
    for (long i = 1; i <= count; ++i) list->addItem(QStringLiteral("item %1").arg(i));
    return static_cast<QWidget*>(list);
  };

  // One untimed round of each loads fonts, icons and the MIME database.
  measure(listing);
  measure(baseline);
  std::vector<double> oursShown, oursDestroyed, oursTotal, baseShown, baseDestroyed, baseTotal;
  for (long i = 0; i < rounds; ++i) {
    Timing ours, base;
    if (i % 2) {
      ours = measure(listing);
      base = measure(baseline);
    } else {
      base = measure(baseline);
      ours = measure(listing);
    }
    oursShown.push_back(ours.shown);
    oursDestroyed.push_back(ours.destroyed);
    oursTotal.push_back(ours.total());
    baseShown.push_back(base.shown);
    baseDestroyed.push_back(base.destroyed);
    baseTotal.push_back(base.total());
  }

  const double ratio = median(oursTotal) / median(baseTotal);
  std::printf("folder listing of %ld entries, offscreen, medians of %ld rounds\n", count, rounds);
  std::printf("                         build+show   destroy     total\n");
  std::printf("  folderPreview         %9.1f ms %7.1f ms %7.1f ms\n", median(oursShown),
              median(oursDestroyed), median(oursTotal));
  std::printf("  QListWidget (text)    %9.1f ms %7.1f ms %7.1f ms\n", median(baseShown),
              median(baseDestroyed), median(baseTotal));
  std::printf("  ratio, total:         %9.2f  (goal: at most 1)\n", ratio);
  return ratio <= 1 ? 0 : 1;
}
