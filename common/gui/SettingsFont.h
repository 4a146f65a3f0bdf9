#pragma once

#include "Helpers.h"

#include <QFont>
#include <QString>

// The sizes in points a settings font is drawn at; a size outside is brought to the nearest end
// so that no setting can break drawing.
inline constexpr int kMinSettingsPointSize = 1;
inline constexpr int kMaxSettingsPointSize = 1638;

// A font as the settings files describe it: face, size in points and style flags, the size
// brought into the range above.
QFont settingsFont(const QString &name, int pointSize, const FontStyle &style);
