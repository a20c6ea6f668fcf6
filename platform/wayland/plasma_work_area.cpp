/*
 * Works out which part of a screen Plasma's panels leave free by having plasmashell run a small
 * script over D-Bus. The script prints one line per panel, the parser turns the lines into
 * records, and those that reserve room on the given screen are cut from its geometry. Nothing is
 * cached, so each query on KDE asks again and blocks its thread meanwhile.
 */
#include "platform/wayland/plasma_work_area.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QScreen>
#include <QStringList>
#include <cstdlib>

namespace tessel::wayland {
namespace {

// Plasma's desktop scripting: every panel, with its screen's geometry.
constexpr char kPanelsScript[] =
    "var out = [];"
    "var ps = panels();"
    "for (var i = 0; i < ps.length; ++i) {"
    "  var p = ps[i], g = screenGeometry(p.screen);"
    "  out.push([p.location, p.height, p.hiding, g.x, g.y, g.width, g.height].join(' '));"
    "}"
    "print(out.join('\\n'));";

bool onKde() {
  // A colon-separated list: "ubuntu:KDE" matches, "kde" does not, since whole entries are compared
  // with case.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktop) return false;
  return QString::fromUtf8(desktop).split(QLatin1Char(':')).contains(QLatin1String("KDE"));
}

}  // namespace

std::vector<PlasmaPanel> parsePlasmaPanels(const QString& printed) {
  std::vector<PlasmaPanel> panels;
  for (const QString& line : printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList f = line.simplified().split(QLatin1Char(' '));
    if (f.size() != 7) continue;
    // One flag per number: the thickness, then x, y, width and height, whose fractions are
    // dropped.
    bool ok[5] = {};
    PlasmaPanel panel{f[0], f[1].toInt(&ok[0]), f[2],
                      QRect(int(f[3].toDouble(&ok[1])), int(f[4].toDouble(&ok[2])),
                            int(f[5].toDouble(&ok[3])), int(f[6].toDouble(&ok[4])))};
    if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) &&
        panel.thickness > 0) {
      panels.push_back(panel);
    }
  }
  return panels;
}

QRect workAreaWithPanels(const QRect& screen, const std::vector<PlasmaPanel>& panels) {
  QRect area = screen;
  for (const PlasmaPanel& panel : panels) {
    // Geometries must match exactly, or the panel counts as another screen's.
    if (panel.screen != screen || panel.hiding != QLatin1String("none")) continue;
    const int t = panel.thickness;
    if (panel.location == QLatin1String("top")) {
      // Measured from the screen's edge, so panels sharing an edge overlap rather than add up: 30
      // and 44 at the top of a 1080-high screen at y 0 leave top 44, height 1036.
      area.setTop(std::max(area.top(), screen.top() + t));
    } else if (panel.location == QLatin1String("bottom")) {
      area.setBottom(std::min(area.bottom(), screen.bottom() - t));
    } else if (panel.location == QLatin1String("left")) {
      area.setLeft(std::max(area.left(), screen.left() + t));
    } else if (panel.location == QLatin1String("right")) {
      area.setRight(std::min(area.right(), screen.right() - t));
    }
  }
  // Panels that would leave nothing are ignored altogether.
  return area.isEmpty() ? screen : area;
}

std::optional<QRect> plasmaWorkArea(const QScreen& screen) {
  if (!onKde()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
      QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
  call << QString::fromLatin1(kPanelsScript);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 1000);
  // A timeout arrives as an error message, so it ends here too.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  // An empty printout means no panels and yields the whole screen, not none.
  return workAreaWithPanels(screen.geometry(), parsePlasmaPanels(reply.arguments()[0].toString()));
}

}  // namespace tessel::wayland
