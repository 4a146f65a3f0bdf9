#pragma once

#include <QString>

class QWidget;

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
    // Light of contestant number 1 to 60, in a Windows colour value.
    virtual void setLightColor(int number, int winColor) = 0;
    virtual void stopCountdown() = 0;
    virtual void playCue(int event) = 0;
    // Parent for message boxes.
    virtual QWidget *dialogParent() = 0;
};
