#include "RushControl.h"

#include "Clock.h"
#include "Dialogs.h"
#include "HostConsole.h"
#include "RushIni.h"
#include "RushValues.h"
#include "TServerDM.h"

#include <QTimer>

RushControl::RushControl(IniFile &ini, RushValues &values, HostConsole &console, Clock &clock, QTimer &timer,
                         QObject *parent)
    : QObject(parent), m_ini(ini), m_values(values), m_console(console), m_clock(clock), Timer1(timer)
{
    Timer1.setInterval(1000);
    Timer1.setTimerType(Qt::PreciseTimer);
}

int RushControl::contestants() const
{
    return m_service ? m_service->ServerSocket.loggedInCount() : 0;
}

void RushControl::broadcast(const QString &text)
{
    if (m_service)
        m_service->broadcast(text);
}

void RushControl::act_prepareExecute()
{
    if (contestants() == 0) {
        Dialogs::current().message(m_console.dialogParent(), QStringLiteral("无客户端连接! "), QString(),
                                   Dialogs::Icon::Information, Dialogs::Ok);
        return;
    }
    m_values.RushState = RushStateCode::Prepared;
    m_console.setRushStatusImage(RushStateCode::Prepared);
    broadcast(Rush::prepareBroadcast());
    m_values.CountdownLeft = qMax(2, RushIni::read(m_ini, RushIni::CountDownSeconds));
    if (RushIni::read(m_ini, RushIni::CountDown)) {
        // A running countdown keeps its period; only the count starts again.
        if (!Timer1.isActive())
            Timer1.start();
    } else {
        Timer1.stop();
    }
    m_console.playCue(1);
}

void RushControl::Timer1Timer()
{
    m_values.CountdownLeft -= 1;
    if (m_values.CountdownLeft != 0) {
        broadcast(Rush::countdownBroadcast(m_values.CountdownLeft));
        m_console.playCue(4);
        return;
    }
    Timer1.stop();
    act_startExecute();
}

void RushControl::act_startExecute()
{
    if (contestants() == 0) {
        Dialogs::current().message(m_console.dialogParent(), QStringLiteral("无客户端连接！"), QStringLiteral("提示"),
                                   Dialogs::Icon::Information, Dialogs::Ok);
        return;
    }
    Timer1.stop();
    m_console.playCue(2);
    m_values.CounterFrequency = m_clock.frequency();
    m_values.StartCounter = m_clock.counter();
    broadcast(Rush::startBroadcast());
    m_values.StateBeforeStart = m_values.RushState;
    m_values.RushState = RushStateCode::Started;
    m_console.setRushStatusImage(RushStateCode::Started);
    m_values.BuzzCount = 0;
}

void RushControl::Act_cancelExecute()
{
    Timer1.stop();
    m_values.RushState = RushStateCode::Closed;
    m_console.setRushStatusImage(RushStateCode::Closed);
    broadcast(Rush::cancelBroadcast());
    if (m_resetLightColors)
        m_resetLightColors();
    else
        m_values.WinnerName.clear();
    if (m_service)
        m_service->UserDataSet.clearResults();
    m_console.setTitleText(RushIni::read(m_ini, RushIni::Title));
    for (int n = Rush::kMinContestant; n <= Rush::kMaxContestant; ++n) {
        if (m_values.seat(n) == SeatState::Fouled)
            m_values.setSeat(n, SeatState::Connected);
    }
    m_console.setRushStatusImage(-1);
}
