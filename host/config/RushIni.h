#pragma once

#include "IniFile.h"

#include <QString>

#include <algorithm>
#include <limits>

// Every key of Rush.ini with the default its readers pass. Readers ask the file at the moment
// of use; nothing here caches a value.
namespace RushIni {

inline const QString kServerSection = QStringLiteral("QDServer");
inline const QString kTitlebarSection = QStringLiteral("Titlebar");
inline const QString kContestSection = QStringLiteral("Contest");

// Each key knows its section: QDServer unless it says otherwise.
struct TextKey
{
    const char *name;
    const char *defaultValue; // UTF-8
    const char *section = "QDServer";
};
struct IntKey
{
    const char *name;
    int defaultValue;
    const char *section = "QDServer";
    // The range a value read is held to (a value outside it reads as the nearer end).
    int minimum = std::numeric_limits<int>::min();
    int maximum = std::numeric_limits<int>::max();
};
struct BoolKey
{
    const char *name;
    bool defaultValue;
    const char *section = "QDServer";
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

// Section Contest: the contest rules beyond "who was first". Every default leaves a rush as it
// is without them.
inline constexpr IntKey BuzzWindowSeconds{"BuzzWindowSeconds", 0, "Contest", 0, 3600};
inline constexpr IntKey AnswerSeconds{"AnswerSeconds", 0, "Contest", 0, 3600};
inline constexpr BoolKey SecondChance{"SecondChance", false, "Contest"};
inline constexpr IntKey LockoutMs{"LockoutMs", 250, "Contest", 0, 10000};
inline constexpr TextKey Teams{"Teams", "", "Contest"};
inline constexpr BoolKey TeamLockout{"TeamLockout", false, "Contest"};
inline constexpr IntKey PointsCorrect{"PointsCorrect", 10, "Contest", -1000, 1000};
inline constexpr IntKey PointsWrong{"PointsWrong", 0, "Contest", -1000, 1000};
inline constexpr BoolKey KeepScores{"KeepScores", false, "Contest"};
inline constexpr TextKey Sound_timeUp{"Sound_timeUp", "", "Contest"};       // the buzz window closed
inline constexpr TextKey Sound_answerTime{"Sound_answerTime", "", "Contest"}; // the answer clock ran out

// Section Titlebar: written and read as a whole by SaveLabelFont / LoadLabelFont, whose font
// defaults are FontSize 48, FontName "宋体", FontColor 0 and FontStyle "[]"; the twenty effect
// keys default to the title bar's current setting.

inline QString read(const IniFile &ini, const TextKey &key)
{
    return ini.readString(QString::fromUtf8(key.section), QString::fromUtf8(key.name), QString::fromUtf8(key.defaultValue));
}
inline QString read(const IniFile &ini, const TextKey &key, const QString &defaultValue)
{
    return ini.readString(QString::fromUtf8(key.section), QString::fromUtf8(key.name), defaultValue);
}
inline int read(const IniFile &ini, const IntKey &key)
{
    return std::clamp(ini.readInteger(QString::fromUtf8(key.section), QString::fromUtf8(key.name), key.defaultValue),
                      key.minimum, key.maximum);
}
inline bool read(const IniFile &ini, const BoolKey &key)
{
    return ini.readBool(QString::fromUtf8(key.section), QString::fromUtf8(key.name), key.defaultValue);
}
inline void write(IniFile &ini, const TextKey &key, const QString &value)
{
    ini.writeString(QString::fromUtf8(key.section), QString::fromUtf8(key.name), value);
}
inline void write(IniFile &ini, const IntKey &key, int value)
{
    ini.writeInteger(QString::fromUtf8(key.section), QString::fromUtf8(key.name), value);
}
inline void write(IniFile &ini, const BoolKey &key, bool value)
{
    ini.writeBool(QString::fromUtf8(key.section), QString::fromUtf8(key.name), value);
}

// The sound key of each cue event 1 to 7; nullptr for any other event.
inline const TextKey *soundKeyForCue(int event)
{
    switch (event) {
    case 1: return &Sound_pre;
    case 2: return &Sound_start;
    case 3: return &Sound_illegality;
    case 4: return &Sound_djs;
    case 5: return &Sound_Winner;
    case 6: return &Sound_timeUp;
    case 7: return &Sound_answerTime;
    default: return nullptr;
    }
}

} // namespace RushIni
