#pragma once

#include <QObject>

class HostConsole;
class HostCore;
class IniFile;
class QTimer;

// The quiz master's commands for a rush (prepare, start, cancel) and the countdown between
// prepare and start, with their message boxes. The rules of the rush are the referee's, which
// gets the commands through the host core; the main window wires its actions and its timer's
// ticks (to Timer1Timer) to this.
class RushControl : public QObject
{
    Q_OBJECT
public:
    RushControl(IniFile &ini, HostCore &core, HostConsole &console, QTimer &timer, QObject *parent = nullptr);

    void act_prepareExecute();
    void act_startExecute();
    void Act_cancelExecute();
    void Timer1Timer();

    // Seconds left of the countdown.
    int countdownLeft() const { return CountdownLeft; }

private:
    void start(bool fromCountdown);

    IniFile &m_ini;
    HostCore &m_core;
    HostConsole &m_console;
    QTimer &Timer1;
    int CountdownLeft = 0;
};
