#pragma once

#include "HostConsole.h"
#include "IniFile.h"

#include <QMap>
#include <functional>
#include <QStringList>

// Records what the network service and the rush control do to the main window.
class FakeConsole final : public HostConsole
{
public:
    void setServerStatusImage(int index) override { serverImage = index; }
    void setServerStatusCaption(const QString &caption) override { serverCaption = caption; }
    void setRushStatusImage(int index) override { rushImage = index; }
    void setTitleText(const QString &text) override { title = text; }
    // The colour the window would show, from settings when given, else the defaults.
    void showLight(int number, LightColour colour) override
    {
        lights[number] = settings ? lightColourSetting(*settings, colour) : lightColourSetting(IniFile(QString()), colour);
    }
    void stopCountdown() override { ++countdownStops; }
    void playCue(int event) override
    {
        cues.append(event);
        if (onCue)
            onCue(event);
    }
    QWidget *dialogParent() override { return nullptr; }
    void showAnswerClock(int, int seconds, const QString &text) override
    {
        answerClock = seconds;
        answerClockText = text;
    }
    void scoreChanged(const QString &scorer, int total) override { scores[scorer] = total; }
    void scoresCleared() override { scores.clear(); }

    const IniFile *settings = nullptr;
    int serverImage = 1;
    QString serverCaption;
    int rushImage = -1;
    QString title;
    QMap<int, int> lights;
    int countdownStops = 0;
    QList<int> cues;
    std::function<void(int)> onCue;
    int answerClock = -1;
    QString answerClockText;
    QMap<QString, int> scores; // runs inside the cue, as a slow sound device would
};
