#include "RushControl.h"

#include "Clock.h"
#include "Dialogs.h"
#include "HostConsole.h"
#include "RushIni.h"
#include "RushReferee.h"

#include <QTimer>

RushControl::RushControl(IniFile &ini, RushReferee &referee, HostConsole &console, Clock &clock, QTimer &timer,
                         QObject *parent)
    : QObject(parent), m_ini(ini), m_referee(referee), m_console(console), m_clock(clock), Timer1(timer)
{
    Timer1.setInterval(1000);
    Timer1.setTimerType(Qt::PreciseTimer);
}

void RushControl::act_prepareExecute()
{
    // A connection that has not logged in takes no part in a rush.
    if (m_referee.contestants() == 0) {
        Dialogs::current().message(m_console.dialogParent(), QStringLiteral("无客户端连接! "), QString(),
                                   Dialogs::Icon::Information, Dialogs::Ok);
        return;
    }
    m_referee.prepare();
    CountdownLeft = qMax(2, RushIni::read(m_ini, RushIni::CountDownSeconds));
    if (RushIni::read(m_ini, RushIni::CountDown)) {
        // A running countdown keeps its period; only the count starts again.
        if (!Timer1.isActive())
            Timer1.start();
    } else {
        Timer1.stop();
    }
}

void RushControl::Timer1Timer()
{
    CountdownLeft -= 1;
    if (CountdownLeft != 0) {
        m_referee.countdown(CountdownLeft);
        return;
    }
    Timer1.stop();
    act_startExecute();
}

void RushControl::act_startExecute()
{
    if (m_referee.contestants() == 0) {
        Dialogs::current().message(m_console.dialogParent(), QStringLiteral("无客户端连接！"), QStringLiteral("提示"),
                                   Dialogs::Icon::Information, Dialogs::Ok);
        return;
    }
    Timer1.stop();
    m_referee.start(m_clock.counter(), m_clock.frequency());
}

void RushControl::Act_cancelExecute()
{
    Timer1.stop();
    m_referee.cancel();
}
