/*
 * Turns the quiz master's prepare, start and cancel commands into calls on the host core, and
 * refuses them with a message box when no contestant is connected. Prepare reads the countdown
 * length and switch from the ini file and then runs or stops the shared one-second timer. Each
 * tick tells the core the seconds left, and the last tick starts the rush itself.
 */
#include "RushControl.h"

#include "Dialogs.h"
#include "HostConsole.h"
#include "HostCore.h"
#include "RushIni.h"

#include <QTimer>

RushControl::RushControl(IniFile &ini, HostCore &core, HostConsole &console, QTimer &timer, QObject *parent)
    : QObject(parent), m_ini(ini), m_core(core), m_console(console), Timer1(timer)
{
    Timer1.setInterval(1000);
    Timer1.setTimerType(Qt::PreciseTimer);
}

void RushControl::act_prepareExecute()
{
    // A connection that has not logged in takes no part in a rush.
    if (m_core.contestants() == 0) {
        Dialogs::current().message(m_console.dialogParent(), QStringLiteral("无客户端连接! "), QString(),
                                   Dialogs::Icon::Information, Dialogs::Ok);
        return;
    }
    m_core.prepare();
    // The count is at least 2. With 2, the first tick reports 1 and the second tick starts the
    // rush.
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
    // Example: with a count of 3, the first two ticks report 2 and then 1, and the third tick
    // reaches 0 and starts the rush.
    if (CountdownLeft != 0) {
        m_core.countdown(CountdownLeft);
        return;
    }
    Timer1.stop();
    start(true);
}

void RushControl::act_startExecute()
{
    start(false);
}

void RushControl::start(bool fromCountdown)
{
    if (m_core.contestants() == 0) {
        Dialogs::current().message(m_console.dialogParent(), QStringLiteral("无客户端连接！"), QStringLiteral("提示"),
                                   Dialogs::Icon::Information, Dialogs::Ok);
        return;
    }
    // Stopping the timer here also ends a running countdown when the quiz master starts by hand,
    // so the timer cannot start the same rush a second time.
    Timer1.stop();
    m_core.start(fromCountdown);
}

void RushControl::Act_cancelExecute()
{
    Timer1.stop();
    m_core.cancel();
}
