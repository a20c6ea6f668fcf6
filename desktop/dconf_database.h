#pragma once

// GNOME's settings as dconf keeps them: one database file per user
// ($XDG_CONFIG_HOME/dconf/user), in GLib's GVDB format, read directly so that
// no gsettings process has to be started for one value.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

namespace tessel {

// The user's dconf database file.
QString dconfUserDatabasePath();

// The boolean stored under `key` (a full dconf path such as
// "/org/gnome/desktop/interface/enable-animations") in the database
// `contents`; none when the key is not set there, holds another type, or the
// contents are no GVDB database.
std::optional<bool> dconfBoolean(const QByteArray& contents, std::string_view key);

// The same for a string; none also for a string that is no valid text.
std::optional<QString> dconfString(const QByteArray& contents, std::string_view key);

}  // namespace tessel
