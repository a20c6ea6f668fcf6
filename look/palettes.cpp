/*
 * Builds two fixed palettes, one light and one dark, by passing five colours each through a shared
 * helper. The helper derives the other roles from those five, so the two palettes set exactly the
 * same roles and differ only in their colours.
 */
#include "look/palettes.h"

#include <QColor>

namespace tessel {
namespace {

QPalette makePalette(QColor window, QColor text, QColor base, QColor button, QColor highlight) {
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  // Placeholder and disabled text are the text colour at lower alpha, so they fade towards
  // whatever lies behind them in either appearance.
  QColor placeholder = text;
  placeholder.setAlphaF(0.55);
  p.setColor(QPalette::PlaceholderText, placeholder);
  QColor disabled = text;
  disabled.setAlphaF(0.35);
  // The calls without a group write the role for every group, so these overrides must come after
  // them or they would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  p.setColor(QPalette::Disabled, QPalette::Text, disabled);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  return p;
}

}  // namespace

QPalette lightShelfPalette() {
  return makePalette(QColor(236, 236, 240), QColor(20, 20, 24), Qt::white, QColor(224, 224, 230),
                     QColor(0, 122, 255));
}

QPalette darkShelfPalette() {
  return makePalette(QColor(40, 41, 48), QColor(240, 240, 245), QColor(30, 31, 36),
                     QColor(56, 57, 66), QColor(10, 132, 255));
}

}  // namespace tessel
