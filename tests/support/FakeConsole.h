#pragma once

#include "HostConsole.h"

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
    void setLightColor(int number, int winColor) override { lights[number] = winColor; }
    void stopCountdown() override { ++countdownStops; }
    void playCue(int event) override
    {
        cues.append(event);
        if (onCue)
            onCue(event);
    }
    QWidget *dialogParent() override { return nullptr; }

    int serverImage = 1;
    QString serverCaption;
    int rushImage = -1;
    QString title;
    QMap<int, int> lights;
    int countdownStops = 0;
    QList<int> cues;
    std::function<void(int)> onCue; // runs inside the cue, as a slow sound device would
};
