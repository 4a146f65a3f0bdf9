#pragma once

#include <QStringList>

// The processes of the benchmark: the host (the real service and rush control, no
// window), the search storm (bare probe connections), and the driver (60 contestants, which
// starts the other two and measures).
int runBenchHost(const QStringList &args);
int runBenchStorm(const QStringList &args);
int runBenchEcho(const QStringList &args);
int runBenchDriver(const QStringList &args);
// The yardstick host: the rush on plain sockets and epoll, no Qt event loop.
int runBenchEpoll(const QStringList &args);
// The host under test (headless, or the shipped rushhost with --gui-host) against the yardstick.
int runBenchVersus(const QStringList &args);
// Yardsticks of the machine itself, without any of our code.
int runBenchTicker(const QStringList &args);
int runBenchSendProbe(const QStringList &args);
// Start-up time and resident memory of the shipped programs.
int runBenchFootprint(const QStringList &args);
int runBenchResolution(const QStringList &args);
// Input to buzz of the contestant window while a host floods it with broadcasts. Makes its own
// QApplication, so it is called before any application object exists.
int runBenchPadFlood(int argc, char **argv);

#include <QByteArray>
#include <cstdint>
#include <utility>
#include <vector>
// "stall <longest gap in us>" and then, for every gap over 2 ms, "<from> <to>" on the steady
// clock in ns.
QByteArray benchStallLine(std::int64_t longest, const std::vector<std::pair<std::int64_t, std::int64_t>> &gaps);
// The longest single event delivery since the last call, and what it was.
std::int64_t benchLongestEvent(QByteArray *what);

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

// Runs the event loop until done() or the timeout; false on timeout.
template <typename F>
bool benchWaitFor(F done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop until something listens on the loopback port (a bare connection is taken,
// which a host later closes as a probe), alive() turns false, or the timeout; true when it listens.
template <typename F>
bool benchWaitForListening(quint16 port, F alive, int timeoutMs)
{
    bool listening = false;
    benchWaitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            listening = probe.waitForConnected(200);
            probe.abort();
            return listening || !alive();
        },
        timeoutMs);
    return listening;
}
