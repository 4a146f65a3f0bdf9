#pragma once

#include "Helpers.h"

#include <QImage>
#include <QString>

class IniFile;

// The twenty text-effect settings of a title label, with the values a label has before any
// settings are read.
struct TextEffects
{
    int alpha = 100;          // 0..100
    int blur = 0;             // 0..100
    int noise = 0;            // 0..255
    int spray = 0;            // 0..100
    int angle = 0;            // -360..360
    bool outline = false;
    bool horzMirror = false;
    bool vertMirror = false;
    bool shadow = false;
    int shadowAlpha = 70;     // 0..100
    int shadowBlur = 80;      // 0..100
    int shadowColor = 4473924; // Windows colour value 0x00BBGGRR
    int shadowOffsetX = 2;    // -20..20
    int shadowOffsetY = 2;    // -20..20
    bool gradual = false;
    int gradualStartColor = 16777215;
    int gradualEndColor = 0;
    int gradualStyle = 0;     // 0..5
    bool texture = false;
    int textureMode = 0;      // 0..3
    friend bool operator==(const TextEffects &, const TextEffects &) = default;
};

// A label's font (as stored in settings files), its effects and its texture picture.
struct LabelAppearance
{
    QString fontName = QStringLiteral("楷体_GB2312");
    int fontSize = 24;        // points
    int fontColor = 0;        // Windows colour value
    FontStyle fontStyle{true, false, false, false};
    TextEffects effects;
    QImage texture;           // null when the label has no texture picture
};

// Writes the label's font and effects to the section, and its texture picture (if it has one)
// as "<section>.jpg" in the program's folder, or in the per-user configuration folder when the
// program's folder cannot be written. Throws on a refused write; what was written stays written.
void SaveLabelFont(IniFile &ini, const LabelAppearance &label, const QString &section);

// Sets the label's font and effects from the section. Missing effect keys leave the label's
// setting unchanged; GradualStyle above 5 and TextureMode above 3 become 0. When texture is on
// and the picture exists, it is loaded (the per-user folder first); an unreadable picture throws.
void LoadLabelFont(const IniFile &ini, LabelAppearance &label, const QString &section);

// Where the texture picture of a section is written and looked for.
QString labelTexturePath(const QString &section, bool forWriting);

// Windows colour values (0x00BBGGRR) and Qt colours.
#include <QColor>
inline QColor colorFromWin(int value)
{
    const quint32 v = static_cast<quint32>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}
inline int winFromColor(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}
