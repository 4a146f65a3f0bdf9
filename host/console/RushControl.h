#pragma once

#include <QObject>

class Clock;
class HostConsole;
class IniFile;
class QTimer;
class RushReferee;

// The quiz master's commands for a rush (prepare, start, cancel) and the countdown between
// prepare and start, with their message boxes. The rules of the rush are the referee's; the main
// window wires its actions and its timer's ticks (to Timer1Timer) to this.
class RushControl : public QObject
{
    Q_OBJECT
public:
    RushControl(IniFile &ini, RushReferee &referee, HostConsole &console, Clock &clock, QTimer &timer,
                QObject *parent = nullptr);

    void act_prepareExecute();
    void act_startExecute();
    void Act_cancelExecute();
    void Timer1Timer();

    // Seconds left of the countdown.
    int countdownLeft() const { return CountdownLeft; }

private:
    IniFile &m_ini;
    RushReferee &m_referee;
    HostConsole &m_console;
    Clock &m_clock;
    QTimer &Timer1;
    int CountdownLeft = 0;
};
