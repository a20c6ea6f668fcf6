#include "windows/tray_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QKeySequence>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace tessel {
namespace {

// How far a heading's choices stand in from it.
constexpr int kChoiceIndent = 16;

// Every item of a menu with check marks keeps the mark's column, so the
// headings' text would line up with their choices'. The choices (the only
// items with marks here) move their text one level in, their marks staying
// in the column; the menu grows by as much.
class IndentedChoices : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item && item->checkType != QStyleOptionMenuItem::NotCheckable) {
      // The row and its mark as the style draws them, without the text...
      QStyleOptionMenuItem row = *item;
      row.text.clear();
      QProxyStyle::drawControl(element, &row, painter, widget);
      // ...then the text, set in, drawn right of the mark's column only: a
      // wider column would also draw the mark larger in some styles.
      const int column = textColumn(*item);
      QStyleOptionMenuItem text = *item;
      text.maxIconWidth = column + kChoiceIndent;
      text.checked = false;
      painter->save();
      painter->setClipRect(item->rect.adjusted(column, 0, 0, 0), Qt::IntersectClip);
      QProxyStyle::drawControl(element, &text, painter, widget);
      painter->restore();
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && item && item->checkType != QStyleOptionMenuItem::NotCheckable) {
      result.rwidth() += kChoiceIndent;
    }
    return result;
  }

 private:
  // Where the styles put the text: after the mark's or icon's column, at
  // least as wide as the row is high (the common styles' rule).
  static int textColumn(const QStyleOptionMenuItem& item) {
    return qMax(item.maxIconWidth, qMax(item.rect.height(), 21));
  }
};

// A heading: disabled, no action, so it cannot be chosen.
void addHeading(QMenu& menu, const QString& title) {
  QAction* heading = menu.addAction(title);
  heading->setEnabled(false);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
}

// One of a heading's choices, carrying its value. The group makes them
// exclusive, so the menu shows radio marks; IndentedChoices sets them in.
QAction* addChoice(QMenu& menu, QActionGroup& group, const QString& title, const QVariant& value) {
  QAction* action = menu.addAction(title);
  action->setData(value);
  action->setCheckable(true);
  group.addAction(action);
  return action;
}

}  // namespace

TrayMenu::TrayMenu(const std::vector<int>& opacityOptions, QWidget* parent)
    : QMenu(parent), appearances_(new QActionGroup(this)), opacities_(new QActionGroup(this)) {
  // A widget does not own its style.
  auto* style = new IndentedChoices;
  style->setParent(this);
  setStyle(style);
  connect(addAction(QStringLiteral("About Tessel")), &QAction::triggered, this,
          &TrayMenu::aboutRequested);
  connect(addAction(QStringLiteral("Toggle Shelf")), &QAction::triggered, this,
          &TrayMenu::toggleRequested);
  addSeparator();
  addHeading(*this, QStringLiteral("Night Shift"));
  addChoice(*this, *appearances_, QStringLiteral("Follow Desktop"),
            QVariant::fromValue(Appearance::followDesktop));
  addChoice(*this, *appearances_, QStringLiteral("Always On"),
            QVariant::fromValue(Appearance::dark));
  addChoice(*this, *appearances_, QStringLiteral("Always Off"),
            QVariant::fromValue(Appearance::light));
  addSeparator();
  addHeading(*this, QStringLiteral("Glass Opacity"));
  for (int option : opacityOptions) {
    addChoice(*this, *opacities_, QString::number(option) + QLatin1Char('%'), option);
  }
  addSeparator();
  QAction* quit = addAction(QStringLiteral("Quit Tessel"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, &TrayMenu::quitRequested);

  connect(appearances_, &QActionGroup::triggered, this,
          [this](QAction* action) { emit appearanceChosen(action->data().value<Appearance>()); });
  connect(opacities_, &QActionGroup::triggered, this,
          [this](QAction* action) { emit opacityChosen(action->data().toInt()); });
}

void TrayMenu::showChoices(Appearance appearance, int opacityPercent) {
  for (QAction* action : appearances_->actions()) {
    action->setChecked(action->data().value<Appearance>() == appearance);
  }
  for (QAction* action : opacities_->actions()) {
    action->setChecked(action->data().toInt() == opacityPercent);
  }
}

}  // namespace tessel
