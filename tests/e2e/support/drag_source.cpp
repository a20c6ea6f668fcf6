// A window that starts a drag of whatever data its arguments name, for the
// end-to-end tests: xdotool can move the mouse but cannot offer data itself.
//
//   tessel_e2e_drag_source <mime type> <data> [<mime type> <data> ...]
//
// Press in the window and move 4 px or more: a copy drag starts with those
// formats. When it ends, one line "ended <action>" goes to stdout, where
// <action> is what the receiver took: copy, move, link or ignore.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

using Formats = std::vector<std::pair<QString, QByteArray>>;

const char* actionName(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction:
      return "copy";
    case Qt::MoveAction:
      return "move";
    case Qt::LinkAction:
      return "link";
    default:
      return "ignore";
  }
}

class DragSource final : public QWidget {
 public:
  explicit DragSource(Formats formats) : formats_(std::move(formats)) {
    setWindowTitle(QStringLiteral("Tessel test drag source"));
    resize(160, 120);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(240, 200, 80));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("drag me"));
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed_ = event->position().toPoint();
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) || pressed_.isNull()) return;
    if ((event->position().toPoint() - pressed_).manhattanLength() < 4) return;
    pressed_ = QPoint();
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : formats_) data->setData(type, bytes);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    std::printf("ended %s\n", actionName(action));
    std::fflush(stdout);
  }

 private:
  Formats formats_;
  QPoint pressed_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty() || args.size() % 2 != 0) {
    std::fprintf(stderr, "usage: %s <mime type> <data> [<mime type> <data> ...]\n", argv[0]);
    return 2;
  }
  Formats formats;
  for (qsizetype i = 0; i < args.size(); i += 2)
    formats.emplace_back(args[i], args[i + 1].toUtf8());
  DragSource window(std::move(formats));
  window.show();
  return app.exec();
}
