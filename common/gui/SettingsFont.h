#pragma once

#include "Helpers.h"

#include <QFont>
#include <QString>

// A font as the settings files describe it: face, size in points and style flags. A size
// outside 1..1638 points is brought into that range so that no setting can break drawing.
QFont settingsFont(const QString &name, int pointSize, const FontStyle &style);
