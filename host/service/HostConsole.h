#pragma once

#include "RushIni.h"
#include "RushReferee.h"
#include "UserTable.h"

#include <QString>

#include <vector>

class QWidget;

// The colour a light of this state shows, a Windows colour value, read from the settings now.
inline int lightColourSetting(const IniFile &ini, LightColour colour)
{
    switch (colour) {
    case LightColour::Connected: return RushIni::read(ini, RushIni::Color_Conn);
    case LightColour::Fouled: return RushIni::read(ini, RushIni::Color_illegality);
    case LightColour::Winner: return RushIni::read(ini, RushIni::Color_Succ);
    case LightColour::Disconnected: break;
    }
    return RushIni::read(ini, RushIni::Color_DisConn);
}

// A light to show its seat's state.
struct LightChange
{
    int seat;
    LightColour colour;
};

// What the network service changes on the host's main window.
class HostConsole
{
public:
    virtual ~HostConsole() = default;

    // 0 service running, 1 stopped.
    virtual void setServerStatusImage(int index) = 0;
    virtual void setServerStatusCaption(const QString &caption) = 0;
    // The rush state code, or -1 for no image.
    virtual void setRushStatusImage(int index) = 0;
    virtual void setTitleText(const QString &text) = 0;
    // Light of contestant number 1 to 60 shows its seat's state, in the colour the settings give it.
    virtual void showLight(int number, LightColour colour) = 0;
    // Lights that change together, in order (all sixty at a reset): a window that reads the
    // colours from the settings reads each once for them all.
    virtual void showLights(const std::vector<LightChange> &lights)
    {
        for (const LightChange &light : lights)
            showLight(light.seat, light.colour);
    }
    virtual void stopCountdown() = 0;
    virtual void playCue(int event) = 0;
    // The user table changed: rows as they are now.
    virtual void usersChanged(const QList<UserRow> &rows) { (void)rows; }
    // An event of the rush record (began, released, a buzz that counts, ended, judged).
    virtual void rushRecorded(const RushRecordEvent &event) { (void)event; }
    // The answer clock of seat shows seconds (text at 0, "时间到"); -1 hides it.
    virtual void showAnswerClock(int seat, int seconds, const QString &text) { (void)seat, (void)seconds, (void)text; }
    // The score of scorer (a contestant's user name or a team) is total now; every score cleared.
    virtual void scoreChanged(const QString &scorer, int total) { (void)scorer, (void)total; }
    virtual void scoresCleared() {}
    // Parent for message boxes.
    virtual QWidget *dialogParent() = 0;
};
