#pragma once

#include <QString>
#include <QStringList>

namespace tessel::testing_x11 {

// Qt's warnings (X errors among them) are collected so that a test can fail
// on any it did not expect.
void recordQtMessages();
QStringList takeQtWarnings();

}  // namespace tessel::testing_x11
