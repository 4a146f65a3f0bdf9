#pragma once

#include "BenchRoles.h"
#include "Clock.h"
#include "WireFrame.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What the driver's phases share: the steady clock, figures, child processes and the contestants
// on raw sockets.

using Ns = std::int64_t;

inline Ns benchNow()
{
    return SteadyClock::instance().counter();
}

inline void benchSpinUntil(Ns t)
{
    while (benchNow() < t) {
    }
}

// Values in microseconds.
struct BenchStats
{
    QList<double> values;
    void add(double v) { values.append(v); }
    // p in percent; 100 is the maximum.
    double percentile(double p) const;
};

// A figure over all rushes, and over the calm ones: those during which a plain process on the
// same machine was never kept off the processor for longer than kBenchCalmGapUs.
inline constexpr double kBenchCalmGapUs = 5000;
struct BenchFigure
{
    BenchStats all, calm;
    void add(double v, bool isCalm)
    {
        all.add(v);
        if (isCalm)
            calm.add(v);
    }
};

// Microseconds as "0.123 ms".
QString benchFormatMs(double us);

using BenchGaps = std::vector<std::pair<Ns, Ns>>;

// A "stall" answer (see benchStallLine): the longest gap in us, and the gaps over 2 ms added to
// *gaps; -1 when the line is not an answer (the process is gone or did not answer in time).
double benchParseStall(const QByteArray &line, BenchGaps *gaps);

// "S'FFFF"" as the host writes reaction times, in microseconds; -1 when it is not one.
double benchParseElapsed(const QString &text);

// A child process of this program in another role, or another program, talking line by line on
// its standard input and output. Its standard error goes to this program's, or, with
// captureErrors, is kept for errorLines().
class BenchChild
{
public:
    bool start(const QStringList &args, bool captureErrors = false,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
               const QString &program = {}, const QString &workingDirectory = {});
    QByteArray readLine(int timeoutMs = 10000);
    void send(const QByteArray &line);
    // The lines written to standard error since the last call (captureErrors only).
    QList<QByteArray> errorLines();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    void stop();
    ~BenchChild() { stop(); }

private:
    QProcess m_process;
    QByteArray m_errors;
};

// A contestant on a raw socket, so that every read carries the kernel's arrival time: the
// figures then measure when a message reached the contestant's socket, not when this one
// thread of sixty contestants came round to reading it. Both are kept.
struct Contestant
{
    int number = 0;
    QString name;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    Wire::FrameDecoder decoder;
    bool verdict = false;
    bool answered = false;
    Ns recv0 = 0;    // "0" reached the socket
    Ns recv0App = 0; // "0" read by this program
    Ns sentBuzz = 0; // right before the buzz was handed to the kernel
    Ns leftBuzz = 0; // the kernel's stamp of the buzz leaving, 0 when it gave none
    // How long the contestant actually waited after its "0" reached it, to its buzz leaving.
    Ns waited() const { return (leftBuzz ? leftBuzz : sentBuzz) - recv0; }
    Ns recv1 = 0;
    Ns recv1App = 0;
    QString winner;
    // Reported time per user name, in microseconds, seen in this rush.
    QHash<QString, double> reported;
    int rushSerial = 0;

    bool open(quint16 port);
    bool send(const QByteArray &bytes) const;
    void buzz();
    ~Contestant();
};

// Contestants 1 to n of one host, all read by this thread.
class ContestantRoom : public QObject
{
public:
    // Never moved: the socket handlers hold their addresses.
    std::deque<Contestant> contestants;
    // Raised before each start; a contestant's rushSerial takes it when its "0" arrives.
    int serial = 0;
    // Called as each contestant's "0" is read.
    std::function<void(Contestant &)> onStart;

    // Connects and logs in contestants 1 to count; true when every one was accepted.
    bool connectAll(quint16 port, int count);
    // Closes every contestant's connection.
    void clear() { contestants.clear(); }

private:
    void readable(Contestant &c);
    void onFrame(Contestant &c, const Wire::Frame &frame, Ns arrival);
};
