/*
 * Builds a QFont from a settings face, size and style flags.
 */
#include "SettingsFont.h"

#include <algorithm>

QFont settingsFont(const QString &name, int pointSize, const FontStyle &style)
{
    QFont font(name);
    // A size of 0 draws at 1 point and 2000 at 1638.
    font.setPointSize(std::clamp(pointSize, kMinSettingsPointSize, kMaxSettingsPointSize));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strikeOut);
    return font;
}
