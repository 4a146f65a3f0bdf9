#pragma once

#include "IniFile.h"

#include <QString>

// Every key of Rush.ini with the default its readers pass. Readers ask the file at the moment
// of use; nothing here caches a value.
namespace RushIni {

inline const QString kServerSection = QStringLiteral("QDServer");
inline const QString kTitlebarSection = QStringLiteral("Titlebar");

struct TextKey
{
    const char *name;
    const char *defaultValue; // UTF-8
};
struct IntKey
{
    const char *name;
    int defaultValue;
};
struct BoolKey
{
    const char *name;
    bool defaultValue;
};

// Section QDServer.
inline constexpr TextKey IpAddress{"IpAddress", ""}; // the service passes GetLocalIP's address
inline constexpr BoolKey AutoStart{"AutoStart", false}; // written after a failed start, never read
inline constexpr BoolKey CountDown{"CountDown", false};
inline constexpr IntKey CountDownSeconds{"CountDownSeconds", 3};
inline constexpr IntKey IllegalityType{"IllegalityType", 2};
inline constexpr TextKey Title{"Title", "Ventrel软件"};
inline constexpr IntKey Color_Back{"Color_Back", 15780518};
inline constexpr TextKey Sound_pre{"Sound_pre", ""};
inline constexpr TextKey Sound_start{"Sound_start", ""};
inline constexpr TextKey Sound_illegality{"Sound_illegality", ""};
inline constexpr TextKey Sound_djs{"Sound_djs", ""};
inline constexpr TextKey Sound_Winner{"Sound_Winner", ""}; // the settings dialog writes "Sound_winner"
inline constexpr TextKey Welcome_1{"Welcome_1", ""};
inline constexpr TextKey Welcome_2{"Welcome_2", ""};
inline constexpr IntKey light_Count{"light_Count", 30};
inline constexpr IntKey lightSize{"lightSize", 70};
inline constexpr IntKey style{"style", 0};
inline constexpr IntKey ShowStyle{"ShowStyle", 0};
inline constexpr IntKey Color_DisConn{"Color_DisConn", 32768};
inline constexpr IntKey Color_Conn{"Color_Conn", 65535};
inline constexpr IntKey Color_Succ{"Color_Succ", 255};
inline constexpr IntKey Color_illegality{"Color_illegality", 16777215};
inline constexpr TextKey FontName_light{"FontName_light", "Arial"};
inline constexpr IntKey FontSize_light{"FontSize_light", 12};
inline constexpr IntKey FontColor_light{"FontColor_light", 0};
inline constexpr TextKey FontStyle_light{"FontStyle_light", "[]"};
// The phone contestants' web port; 0 switches it off (RUSH_WEB_PORT overrides it).
inline constexpr IntKey WebPort{"WebPort", 9010};

// Section Titlebar: written and read as a whole by SaveLabelFont / LoadLabelFont, whose font
// defaults are FontSize 48, FontName "宋体", FontColor 0 and FontStyle "[]"; the twenty effect
// keys default to the title bar's current setting.

inline QString read(const IniFile &ini, const TextKey &key)
{
    return ini.readString(kServerSection, QString::fromUtf8(key.name), QString::fromUtf8(key.defaultValue));
}
inline QString read(const IniFile &ini, const TextKey &key, const QString &defaultValue)
{
    return ini.readString(kServerSection, QString::fromUtf8(key.name), defaultValue);
}
inline int read(const IniFile &ini, const IntKey &key)
{
    return ini.readInteger(kServerSection, QString::fromUtf8(key.name), key.defaultValue);
}
inline bool read(const IniFile &ini, const BoolKey &key)
{
    return ini.readBool(kServerSection, QString::fromUtf8(key.name), key.defaultValue);
}
inline void write(IniFile &ini, const TextKey &key, const QString &value)
{
    ini.writeString(kServerSection, QString::fromUtf8(key.name), value);
}
inline void write(IniFile &ini, const IntKey &key, int value)
{
    ini.writeInteger(kServerSection, QString::fromUtf8(key.name), value);
}
inline void write(IniFile &ini, const BoolKey &key, bool value)
{
    ini.writeBool(kServerSection, QString::fromUtf8(key.name), value);
}

// The sound key of each cue event 1 to 5; nullptr for any other event.
inline const TextKey *soundKeyForCue(int event)
{
    switch (event) {
    case 1: return &Sound_pre;
    case 2: return &Sound_start;
    case 3: return &Sound_illegality;
    case 4: return &Sound_djs;
    case 5: return &Sound_Winner;
    default: return nullptr;
    }
}

} // namespace RushIni
