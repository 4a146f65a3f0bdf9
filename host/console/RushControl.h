#pragma once

#include <QObject>

#include <functional>

class Clock;
class HostConsole;
class IniFile;
class QTimer;
class TServerDM;
struct RushValues;

// Prepare, start, cancel and the countdown of a rush. No widgets: the main window wires its
// actions, its timer's ticks (to Timer1Timer) and its light reset to it.
class RushControl : public QObject
{
    Q_OBJECT
public:
    RushControl(IniFile &ini, RushValues &values, HostConsole &console, Clock &clock, QTimer &timer,
                QObject *parent = nullptr);

    void setService(TServerDM *service) { m_service = service; }
    void setResetLightColors(std::function<void()> reset) { m_resetLightColors = std::move(reset); }

    void act_prepareExecute();
    void act_startExecute();
    void Act_cancelExecute();
    void Timer1Timer();

private:
    // Logged-in contestants: a connection that has not logged in takes no part in a rush.
    int contestants() const;
    void broadcast(const QString &text);

    IniFile &m_ini;
    RushValues &m_values;
    HostConsole &m_console;
    Clock &m_clock;
    QTimer &Timer1;
    TServerDM *m_service = nullptr;
    std::function<void()> m_resetLightColors;
};
