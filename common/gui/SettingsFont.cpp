#include "SettingsFont.h"

#include <algorithm>

namespace {
constexpr int kMinPointSize = 1;
constexpr int kMaxPointSize = 1638;
} // namespace

QFont settingsFont(const QString &name, int pointSize, const FontStyle &style)
{
    QFont font(name);
    font.setPointSize(std::clamp(pointSize, kMinPointSize, kMaxPointSize));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strikeOut);
    return font;
}
