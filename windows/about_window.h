#pragma once

// The About window: the application's icon, name, version and maker.

#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/app_info.h"

namespace tessel {

inline constexpr QSize kAboutWindowSize{280, 205};

// The About window, built but not shown; closing it only hides it. The
// version line reads "Version " followed by `version`.
std::unique_ptr<QWidget> makeAboutWindow(const QString& version = QString::fromLatin1(kAppVersion));

}  // namespace tessel
