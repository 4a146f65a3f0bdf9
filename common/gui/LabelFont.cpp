/*
 * Saves and loads a label's font, text effects and texture picture in one section of an INI file.
 * The picture is kept as a JPEG named after the section, found beside the program or in the
 * per-user configuration folder. LoadLabelFont brings stored numbers into range and keeps the
 * label's current value for each missing key. Both functions throw std::runtime_error when the
 * picture cannot be written or read.
 */
#include "LabelFont.h"

#include "DurableWrite.h"
#include "IniFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

#include <stdexcept>

namespace {

QString userConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

bool folderWritable(const QString &dir)
{
    const QFileInfo info(dir);
    // A folder counts as writable only if the file system reports it writable and the owner write
    // permission is also set.
    return info.isDir() && info.isWritable() && (info.permissions() & QFileDevice::WriteOwner);
}

int clampInt(int v, int lo, int hi)
{
    // Brings a value to the nearest end of the range: clampInt(150, 0, 100) gives 100, and
    // clampInt(-5, 0, 100) gives 0.
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

// For a section such as "Title", gives "Title.jpg" in one of two places. When reading, it is the
// per-user copy if one exists, else the program folder. When writing, it is the per-user copy if
// one exists, else the program folder if that is writable, else the per-user folder.
QString labelTexturePath(const QString &section, bool forWriting)
{
    const QString name = section + QStringLiteral(".jpg");
    const QString programPath = GetProgramDir() + name;
    const QString userPath = userConfigDir() + QLatin1Char('/') + name;
    // Written where it is read: the per-user copy once there is one, so that a new picture is
    // not hidden behind an old one.
    if (QFileInfo::exists(userPath))
        return userPath;
    if (forWriting)
        return folderWritable(GetProgramDir()) ? programPath : userPath;
    return programPath;
}

void SaveLabelFont(IniFile &ini, const LabelAppearance &label, const QString &section)
{
    ini.writeInteger(section, QStringLiteral("FontSize"), label.fontSize);
    ini.writeString(section, QStringLiteral("FontName"), label.fontName);
    ini.writeInteger(section, QStringLiteral("FontColor"), label.fontColor);
    ini.writeString(section, QStringLiteral("FontStyle"), FontStyleToText(label.fontStyle));

    // The picture is written when it is not already the one on disk: a JPEG written again loses
    // a little each time.
    if (!label.texture.isNull() && QImage(labelTexturePath(section, false)).convertToFormat(QImage::Format_RGB32) !=
                                       label.texture.convertToFormat(QImage::Format_RGB32)) {
        const QString path = labelTexturePath(section, true);
        // Creates the target folder, which a per-user path may not have yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // This message is used when encoding fails, since || then skips writeFileDurably;
        // otherwise writeFileDurably is handed the message to fill.
        QString why = QStringLiteral("The picture could not be encoded");
        // JPEG at quality 90, encoded in memory and then written to the file.
        if (!label.texture.save(&buffer, "JPG", 90) || !writeFileDurably(path, jpeg, &why)) {
            throw std::runtime_error(
                QStringLiteral("Cannot create file \"%1\". %2").arg(QFileInfo(path).absoluteFilePath(), why).toStdString());
        }
    }

    const TextEffects &e = label.effects;
    ini.writeInteger(section, QStringLiteral("Alpha"), e.alpha);
    ini.writeInteger(section, QStringLiteral("Blur"), e.blur);
    ini.writeInteger(section, QStringLiteral("Noise"), e.noise);
    ini.writeInteger(section, QStringLiteral("Spray"), e.spray);
    ini.writeInteger(section, QStringLiteral("Angle"), e.angle);
    ini.writeBool(section, QStringLiteral("Outline"), e.outline);
    ini.writeBool(section, QStringLiteral("HorzMirror"), e.horzMirror);
    ini.writeBool(section, QStringLiteral("VertMirror"), e.vertMirror);
    ini.writeBool(section, QStringLiteral("Shadow"), e.shadow);
    ini.writeInteger(section, QStringLiteral("ShadowAlpha"), e.shadowAlpha);
    ini.writeInteger(section, QStringLiteral("ShadowBlur"), e.shadowBlur);
    // Colours are written as stored, not masked to 24 bits.
    ini.writeInteger(section, QStringLiteral("ShadowColor"), e.shadowColor);
    ini.writeInteger(section, QStringLiteral("ShadowOffsetX"), e.shadowOffsetX);
    ini.writeInteger(section, QStringLiteral("ShadowOffsetY"), e.shadowOffsetY);
    ini.writeBool(section, QStringLiteral("Gradual"), e.gradual);
    ini.writeInteger(section, QStringLiteral("GradualStartColor"), e.gradualStartColor);
    ini.writeInteger(section, QStringLiteral("GradualEndColor"), e.gradualEndColor);
    ini.writeInteger(section, QStringLiteral("GradualStyle"), e.gradualStyle);
    ini.writeBool(section, QStringLiteral("Texture"), e.texture);
    ini.writeInteger(section, QStringLiteral("TextureMode"), e.textureMode);
}

// Fills label from the section. Font fields fall back to fixed defaults, while each effect falls
// back to the value label already holds, so the caller decides those defaults.
void LoadLabelFont(const IniFile &ini, LabelAppearance &label, const QString &section)
{
    label.fontName = ini.readString(section, QStringLiteral("FontName"), QStringLiteral("宋体"));
    label.fontSize = ini.readInteger(section, QStringLiteral("FontSize"), 48);
    label.fontColor = ini.readInteger(section, QStringLiteral("FontColor"), 0);
    label.fontStyle = TextToFontStyle(ini.readString(section, QStringLiteral("FontStyle"), QStringLiteral("[]")));

    TextEffects &e = label.effects;
    // Reads a number and brings it into [lo, hi]: an Alpha of 250 becomes 100, and an Angle of
    // -400 becomes -360.
    auto readInt = [&](const char *key, int current, int lo, int hi) {
        return clampInt(ini.readInteger(section, QLatin1String(key), current), lo, hi);
    };
    auto readBool = [&](const char *key, bool current) {
        return ini.readBool(section, QLatin1String(key), current);
    };
    // Values outside a setting's range are brought into it, except the two that fall back to 0.
    e.alpha = readInt("Alpha", e.alpha, 0, 100);
    e.blur = readInt("Blur", e.blur, 0, 100);
    e.noise = readInt("Noise", e.noise, 0, 255);
    e.spray = readInt("Spray", e.spray, 0, 100);
    e.angle = readInt("Angle", e.angle, -360, 360);
    e.outline = readBool("Outline", e.outline);
    e.horzMirror = readBool("HorzMirror", e.horzMirror);
    e.vertMirror = readBool("VertMirror", e.vertMirror);
    e.shadow = readBool("Shadow", e.shadow);
    e.shadowAlpha = readInt("ShadowAlpha", e.shadowAlpha, 0, 100);
    e.shadowBlur = readInt("ShadowBlur", e.shadowBlur, 0, 100);
    // Colours are read as stored, with no range applied.
    e.shadowColor = ini.readInteger(section, QStringLiteral("ShadowColor"), e.shadowColor);
    e.shadowOffsetX = readInt("ShadowOffsetX", e.shadowOffsetX, -20, 20);
    e.shadowOffsetY = readInt("ShadowOffsetY", e.shadowOffsetY, -20, 20);
    e.gradual = readBool("Gradual", e.gradual);
    e.gradualStartColor = ini.readInteger(section, QStringLiteral("GradualStartColor"), e.gradualStartColor);
    e.gradualEndColor = ini.readInteger(section, QStringLiteral("GradualEndColor"), e.gradualEndColor);
    e.gradualStyle = ini.readInteger(section, QStringLiteral("GradualStyle"), e.gradualStyle);
    // Out-of-range directions become 0 rather than the nearest end, so 9 gives 0, not 5.
    if (e.gradualStyle > 5 || e.gradualStyle < 0)
        e.gradualStyle = 0;
    e.texture = readBool("Texture", e.texture);
    e.textureMode = ini.readInteger(section, QStringLiteral("TextureMode"), e.textureMode);
    if (e.textureMode > 3 || e.textureMode < 0)
        e.textureMode = 0;

    // The picture is read only while the texture is on. If the texture is off, or its file does
    // not exist, label.texture keeps whatever it held.
    if (e.texture) {
        const QString path = labelTexturePath(section, false);
        if (QFileInfo::exists(path)) {
            QImageReader reader(path);
            QImage picture = reader.read();
            // A file that exists but cannot be decoded is an error, not a missing texture.
            if (picture.isNull()) {
                throw std::runtime_error(QStringLiteral("Cannot read picture \"%1\". %2")
                                             .arg(QFileInfo(path).absoluteFilePath(), reader.errorString())
                                             .toStdString());
            }
            label.texture = picture;
        }
    }
}
