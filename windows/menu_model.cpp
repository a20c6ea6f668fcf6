/*
 * Writes a menu tree as JSON and resolves an id from it back to an action; both count positions in
 * QMenu::actions(), so an id holds only while those positions stay the same.
 */
#include "windows/menu_model.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

namespace tessel {
namespace {

// "&Open" shows as "Open"; "&&" is a real ampersand.
QString withoutMnemonics(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skips the marker and keeps what follows, so "A && &B" gives "A & B"; an ampersand at the
    // very end stays.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

QJsonArray items(const QMenu& menu, const QString& prefix) {
  QJsonArray out;
  const QList<QAction*> actions = menu.actions();
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const QAction* action = actions[i];
    if (!action->isVisible()) continue;
    if (action->isSeparator()) {
      out.append(QJsonObject{{"separator", true}});
      continue;
    }
    // The index counts hidden actions and separators too, as the lookup does: after one hidden
    // action, the next id is "1".
    const QString id = prefix + QString::number(i);
    QJsonObject item{{"id", id}, {"label", withoutMnemonics(action->text())}};
    if (!action->isEnabled()) item.insert("enabled", false);
    if (action->isCheckable()) item.insert("checked", action->isChecked());
    if (const QMenu* sub = action->menu()) item.insert("items", items(*sub, id + QLatin1Char('.')));
    out.append(item);
  }
  return out;
}

}  // namespace

QByteArray menuModelJson(const QMenu& menu) {
  return QJsonDocument(items(menu, QString())).toJson(QJsonDocument::Compact);
}

QAction* menuModelAction(const QMenu& menu, const QString& id) {
  const QMenu* current = &menu;
  QAction* found = nullptr;
  const QStringList parts = id.split(QLatin1Char('.'));
  for (qsizetype p = 0; p < parts.size(); ++p) {
    // The id goes on past an action that has no submenu.
    if (!current) return nullptr;
    bool ok = false;
    const int index = parts[p].toInt(&ok);
    const QList<QAction*> actions = current->actions();
    // An empty id splits into one empty part, which fails toInt and ends here.
    if (!ok || index < 0 || index >= actions.size()) return nullptr;
    found = actions[index];
    current = found->menu();
  }
  if (!found || found->isSeparator() || found->menu() || !found->isEnabled()) return nullptr;
  return found;
}

}  // namespace tessel
