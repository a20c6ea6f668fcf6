#pragma once

#include <QString>
#include <optional>

namespace tessel {

// How the panel looks: as the desktop's colour scheme says, or always dark
// or always light.
enum class Appearance { followDesktop, dark, light };

// The appearance as the preferences file stores it under "ShelfNightShift"
// (0 follows the desktop, 1 dark, 2 light), and back: none for any other
// stored value.
qint64 storedValue(Appearance appearance);
std::optional<Appearance> appearanceFromStored(qint64 value);

// The program's preferences file: an INI file read and written through
// QSettings. Made with an explicit path so that tests can use their own.
class Settings {
 public:
  explicit Settings(QString filePath);

  // "$XDG_CONFIG_HOME/Tessel/Tessel.conf" ($HOME/.config when unset).
  static QString standardPath();

  const QString& filePath() const { return filePath_; }

  // The value stored under `key` when its text is a whole number and
  // nothing else ("75", "-3"); absent for a missing key, text, a fraction or
  // a list.
  std::optional<qint64> wholeNumber(const QString& key) const;

  // Stores `value` under `key` and writes the file at once. A file that
  // cannot be written is not an error the user could act on; the value
  // then lives only until the program ends.
  void setInteger(const QString& key, qint64 value);

 private:
  QString filePath_;
};

}  // namespace tessel
