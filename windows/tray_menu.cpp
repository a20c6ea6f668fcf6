#include "windows/tray_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QKeySequence>

namespace tessel {
namespace {

// A heading: disabled, no action, so it cannot be chosen.
void addHeading(QMenu& menu, const QString& title) {
  QAction* heading = menu.addAction(title);
  heading->setEnabled(false);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
}

// One of a heading's choices, carrying its value. The group makes them
// exclusive, so the menu shows radio marks; the check column gives them
// their indentation.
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
