#include "desktop/settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace tessel {

qint64 storedValue(Appearance appearance) {
  switch (appearance) {
    case Appearance::followDesktop:
      return 0;
    case Appearance::dark:
      return 1;
    case Appearance::light:
      return 2;
  }
  return 0;
}

std::optional<Appearance> appearanceFromStored(qint64 value) {
  switch (value) {
    case 0:
      return Appearance::followDesktop;
    case 1:
      return Appearance::dark;
    case 2:
      return Appearance::light;
    default:
      return std::nullopt;
  }
}

Settings::Settings(QString filePath) : filePath_(std::move(filePath)) {}

QString Settings::standardPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/Tessel/Tessel.conf";
}

std::optional<qint64> Settings::wholeNumber(const QString& key) const {
  const QSettings settings(filePath_, QSettings::IniFormat);
  const QVariant value = settings.value(key);
  // An INI file holds text; a list ("75, 80") comes back as a QStringList,
  // which does not convert to a string and so counts as not a number.
  if (!value.isValid() || !value.canConvert<QString>()) return std::nullopt;
  bool ok = false;
  const qint64 number = value.toString().toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return number;
}

void Settings::setInteger(const QString& key, qint64 value) {
  QSettings settings(filePath_, QSettings::IniFormat);
  settings.setValue(key, value);
  settings.sync();
}

}  // namespace tessel
