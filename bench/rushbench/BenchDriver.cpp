/*
 * Drives the benchmark. It starts host, echo and ticker child processes, measures a loopback
 * ping-pong as a yardstick, logs in 60 contestants, runs the phases and prints a Markdown report.
 * Each rush phase sends "start" to the host, schedules buzzes from ContestantRoom::onStart and
 * waits for every contestant's "1:" and time lines. Each rush's figures are filed as calm or not,
 * from the ticker's longest gap over that rush. The stalls lambda, called before and after each
 * phase, compares the host's event-loop gaps with the ticker's gaps, which tickerGap gathers in
 * m_tickerMax and m_tickerGaps until stalls clears them.
 */
#include "BenchContestants.h"
#include "BenchRoles.h"

#include "LoadOptions.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace {

// The longest part of any of the host's gaps during which the plain process was running
// normally: the host's own stall, with the machine's stalls taken out.
double ownLongest(const BenchGaps &host, const BenchGaps &machine)
{
    // Host gap 0–10,000,000 ns and machine gap 2,000,000–6,000,000 ns: the machine part counts
    // from 3,000,000, covering 3 ms, so 7 ms is the host's own. 7,000 comes back in microseconds.
    Ns longest = 0;
    for (const auto &[from, to] : host) {
        Ns covered = 0;
        for (const auto &[mFrom, mTo] : machine) {
            // The plain process's first millisecond of each gap is its own sleep.
            const Ns stoppedFrom = mFrom + 1'000'000;
            covered += std::max<Ns>(0, std::min(to, mTo) - std::max(from, stoppedFrom));
        }
        longest = std::max(longest, to - from - covered);
    }
    return double(longest) / 1000.0;
}

class Driver : public QObject
{
public:
    int run(const QStringList &args);

private:
    void rushPhase(const char *title, int rushes, BenchChild &host, QStringList &report, bool burst = false);
    void orderingPhase(double gapMs, int trials, BenchChild &host, QStringList &report);
    // The rush phase again while rushload runs one attack against the host.
    bool attackPhase(const QString &kind, int rushes, quint16 port, BenchChild &host, QStringList &report,
                     const std::function<void(const QString &)> &stalls);
    bool startRush(BenchChild &host, Ns *sent);
    BenchStats rtt(quint16 port, int count);

    ContestantRoom m_room;
    // The longest a plain sleeping process went without running since the last call, in us.
    double tickerGap();

    BenchChild *m_ticker = nullptr;
    double m_tickerMax = 0;  // since the last phase report
    BenchGaps m_tickerGaps;       // since the last phase report
};

double Driver::tickerGap()
{
    // The answer covers the time since the previous ask. Without an answer the gap is -1: it adds
    // no gaps and leaves m_tickerMax as it was.
    m_ticker->send("stalls");
    const double gap = benchParseStall(m_ticker->readLine(), &m_tickerGaps);
    m_tickerMax = std::max(m_tickerMax, gap);
    return gap;
}

bool Driver::startRush(BenchChild &host, Ns *sent)
{
    // The serial goes up before the start is sent, so each "0" that arrives takes the new serial.
    ++m_room.serial;
    host.send("start");
    const QByteArray line = host.readLine();
    // The host answers "started N", and N is then used as the time "0" was sent.
    if (!line.startsWith("started "))
        return false;
    *sent = line.mid(8).toLongLong();
    return true;
}

BenchStats Driver::rtt(quint16 port, int count)
{
    BenchStats stats;
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // With no connection within 3 s, the statistics come back empty.
    if (!s.waitForConnected(3000))
        return stats;
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    for (int i = 0; i < count; ++i) {
        const Ns t0 = benchNow();
        s.write("x", 1);
        s.flush();
        // Each exchange waits until the one byte has come back, so every value is one full round
        // trip in microseconds.
        while (s.bytesAvailable() < 1)
            s.waitForReadyRead(1000);
        s.read(1);
        stats.add(double(benchNow() - t0) / 1000.0);
    }
    return stats;
}

void Driver::rushPhase(const char *title, int rushes, BenchChild &host, QStringList &report, bool burst)
{
    BenchFigure fanOut, fanOutApp, decision, decisionApp, accuracyWinner, accuracyAll, toHost, hostToAll;
    int calmRushes = 0;
    int done = 0;
    int winnerIndex = 0;
    // 2 ms, in nanoseconds like the stamps.
    const Ns buzzDelay = 2'000'000;
    m_room.onStart = [&, burst](Contestant &c) {
        // The winner exactly 2 ms after its start; the others from 20 ms on, 0.5 ms apart, as
        // reactions spread in a room. In the burst all 60 buzz at 4 ms, the winner among them.
        const bool winner = !burst && c.number - 1 == winnerIndex;
        // Other contestants buzz at 20 + (number − 1) / 2 ms in whole milliseconds: contestants 1
        // and 2 at 20, 3 and 4 at 21, contestant 60 at 49.
        const int ms = burst ? 4 : (winner ? 2 : 20 + (c.number - 1) / 2);
        // A pointer into the deque stays valid, because contestants never move while connected.
        Contestant *cp = &c;
        QTimer::singleShot(ms, Qt::PreciseTimer, this, [cp, winner, buzzDelay] {
            // The timer only gets near the moment. Spinning to recv0 + 2 ms makes the winner's
            // wait exactly 2 ms from the kernel arrival of its "0".
            if (winner)
                benchSpinUntil(cp->recv0 + buzzDelay);
            cp->buzz();
        });
    };
    const int n = int(m_room.contestants.size());
    for (int r = 0; r < rushes; ++r) {
        // The planned winner takes turns: rush r's winner is contestant r % n + 1.
        winnerIndex = r % n;
        Ns sent0 = 0;
        // Asking the ticker just before the start opens a fresh window, so the reading after the
        // rush covers this rush alone.
        tickerGap();
        if (!startRush(host, &sent0))
            break;
        const int serial = m_room.serial;
        const bool complete = benchWaitFor(
            [&] {
                for (const Contestant &c : m_room.contestants) {
                    // A contestant counts only with this rush's serial, a "1:" and a time line for
                    // every one of the n names.
                    if (c.rushSerial != serial || c.recv1 == 0 || c.reported.size() < n)
                        return false;
                }
                return true;
            },
            3000);
        // A rush that does not complete within 3 s adds no figures and is left out of done.
        if (!complete)
            continue;
        Ns last0 = 0, last1 = 0, last0App = 0, last1App = 0;
        const Contestant *first = &m_room.contestants[0];
        for (const Contestant &c : m_room.contestants) {
            last0 = std::max(last0, c.recv0);
            last1 = std::max(last1, c.recv1);
            last0App = std::max(last0App, c.recv0App);
            last1App = std::max(last1App, c.recv1App);
            // first is the contestant whose buzz was handed to the kernel earliest, whoever was
            // planned to win.
            if (c.sentBuzz < first->sentBuzz)
                first = &c;
        }
        // A burst has no planned winner, so the earliest sender is the one measured as winner.
        const Contestant &w = burst ? *first : m_room.contestants[winnerIndex];
        const double machineGap = tickerGap();
        // A reading of -1 means the ticker gave no answer, and such a rush does not count as calm.
        const bool calm = machineGap >= 0 && machineGap <= kBenchCalmGapUs; // no answer: not calm
        calmRushes += calm ? 1 : 0;
        // Stamps are in ns, and dividing by 1000 gives the microseconds that BenchStats keeps.
        fanOut.add(double(last0 - sent0) / 1000.0, calm);
        fanOutApp.add(double(last0App - sent0) / 1000.0, calm);
        decision.add(double(last1 - first->sentBuzz) / 1000.0, calm);
        decisionApp.add(double(last1App - first->sentBuzz) / 1000.0, calm);
        // Every contestant gets the same broadcasts, so contestant 1's time lines serve for all of
        // them.
        const QHash<QString, double> &reported = m_room.contestants[0].reported;
        // The decision in two parts, at the host's arrival time of the first buzz (its reported
        // time after the start, to 0.1 ms).
        const double hostArrival = double(sent0) / 1000.0 + reported.value(first->name);
        toHost.add(hostArrival - double(first->sentBuzz) / 1000.0, calm);
        hostToAll.add(double(last1) / 1000.0 - hostArrival, calm);
        for (const Contestant &c : m_room.contestants) {
            // A positive excess means the host reported more time than the contestant actually
            // waited before its buzz left.
            const double excess = reported.value(c.name) - double(c.waited()) / 1000.0;
            accuracyAll.add(excess, calm);
            if (&c == &w)
                accuracyWinner.add(excess, calm);
        }
        // The one whose buzz left first must win (the planned winner may have been late).
        if (m_room.contestants[0].winner != first->name)
            report << QStringLiteral("  ! rush %1: winner %2, first to buzz %3").arg(r).arg(m_room.contestants[0].winner, first->name);
        ++done;
    }
    // Cleared so that later starts, as in the ordering phase, schedule no buzzes.
    m_room.onStart = nullptr;
    report << QStringLiteral("### %1 (%2 rushes, %3 contestants)").arg(QLatin1String(title)).arg(done).arg(n);
    report << QStringLiteral("%1 of the %2 rushes were calm: no plain process on the machine was kept off the "
                             "processor for more than %3 ms while they ran.")
                  .arg(calmRushes)
                  .arg(done)
                  .arg(kBenchCalmGapUs / 1000.0);
    report << QStringLiteral("| figure | p50 | p99 | max | calm p50 | calm p99 | calm max |");
    report << QStringLiteral("|---|---|---|---|---|---|---|");
    auto cell = [](const BenchStats &s, double p) {
        // p = 100 gives the maximum, and "–" stands in for a figure with no values.
        return s.values.isEmpty() ? QStringLiteral("–") : benchFormatMs(s.percentile(p)); // 100: the maximum
    };
    auto row = [&](const QString &name, const BenchFigure &f) {
        report << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |")
                      .arg(name, cell(f.all, 50), cell(f.all, 99), cell(f.all, 100), cell(f.calm, 50),
                           cell(f.calm, 99), cell(f.calm, 100));
    };
    row(QStringLiteral("start fan-out (\"0\" sent → reached the last contestant's socket)"), fanOut);
    row(QStringLiteral("decision (first buzz sent → \"1:\" reached all sockets)"), decision);
    row(QStringLiteral("decision, part 1: first buzz sent → reached the host (to 0.1 ms)"), toHost);
    row(QStringLiteral("decision, part 2: reached the host → \"1:\" reached all sockets"), hostToAll);
    row(QStringLiteral("start fan-out, as read by the 60 contestants' one thread"), fanOutApp);
    row(QStringLiteral("decision, as read by the 60 contestants' one thread"), decisionApp);
    row(QStringLiteral("reported − actually waited, winner"), accuracyWinner);
    row(QStringLiteral("reported − actually waited, all"), accuracyAll);
}

void Driver::orderingPhase(double gapMs, int trials, BenchChild &host, QStringList &report)
{
    Contestant &a = m_room.contestants[0];
    Contestant &b = m_room.contestants[1];
    int earlierWon = 0, decided = 0;
    BenchStats actualGap;
    for (int t = 0; t < trials; ++t) {
        // The order swaps on every trial, so each of the two contestants goes first in half of the
        // trials.
        Contestant &first = (t % 2 == 0) ? a : b;
        Contestant &second = (t % 2 == 0) ? b : a;
        Ns sent0 = 0;
        if (!startRush(host, &sent0))
            break;
        const int serial = m_room.serial;
        if (!benchWaitFor([&] { return a.rushSerial == serial && b.rushSerial == serial; }, 3000))
            continue;
        // Both have the start; buzz gapMs apart, one after the other.
        const Ns at = std::max(a.recv0, b.recv0) + 1'000'000;
        benchSpinUntil(at);
        const Ns t1 = benchNow();
        first.buzz();
        benchSpinUntil(t1 + Ns(gapMs * 1e6));
        const Ns t2 = benchNow();
        second.buzz();
        // The measured gap also includes the time the first buzz() call took.
        actualGap.add(double(t2 - t1) / 1000.0);
        // Both buzzes handled (both time lines out) before the next trial starts.
        if (!benchWaitFor([&] { return a.rushSerial == serial && !a.winner.isEmpty() && a.reported.size() >= 2; }, 3000))
            continue;
        ++decided;
        if (a.winner == first.name)
            ++earlierWon;
        else
            report << QStringLiteral("  ! trial %1 at %2 ms: %3 won").arg(t).arg(gapMs).arg(a.winner);
    }
    // The percentage is shown to two decimals, and 0 when nothing was decided: 997 wins out of 998
    // decided gives 99.90.
    report << QStringLiteral("| %1 ms | %2 | %3 | %4 (%5 %) | %6 |")
                  .arg(gapMs, 0, 'f', 1)
                  .arg(trials)
                  .arg(decided)
                  .arg(earlierWon)
                  .arg(decided ? 100.0 * earlierWon / decided : 0.0, 0, 'f', 2)
                  .arg(benchFormatMs(actualGap.percentile(50)));
}

bool Driver::attackPhase(const QString &kind, int rushes, quint16 port, BenchChild &host, QStringList &report,
                         const std::function<void(const QString &)> &stalls)
{
    // Deaf contestants need seats of their own: the last ten of the sixty make way for them.
    const bool deaf = kind == QLatin1String("deaf");
    if (deaf) {
        // pop_back destroys each Contestant, which closes its connection. Contestants 51 to 60
        // leave.
        while (m_room.contestants.size() > 50)
            m_room.contestants.pop_back();
        benchWaitFor([] { return false; }, 500); // the host frees their seats
    }
    // A duration of an hour keeps the attack going through the whole phase. terminate() ends it.
    const QStringList arguments{QStringLiteral("--attack"),   kind,
                                QStringLiteral("--duration"), QStringLiteral("3600"),
                                QStringLiteral("--port"),     QString::number(port)};
    QProcess load;
    // rushload is looked for one directory above this program's own.
    load.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../rushload"));
    load.setArguments(arguments);
    load.start();
    if (!load.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(load.program()));
        return false;
    }
    // Under way: idle connections have met the host's silence limit, and the slow ones have
    // held their places for a while, before the rushes begin.
    benchWaitFor([] { return false; }, 3000);
    // An empty title writes nothing unless the host fails to answer: it only opens a fresh window
    // for the stall figures.
    stalls({});
    const QString title = QStringLiteral("Attack %1: `rushload %2 PORT` beside %3 contestants")
                              .arg(kind, arguments.mid(0, 5).join(u' '))
                              .arg(m_room.contestants.size());
    rushPhase(qPrintable(title), rushes, host, report);
    stalls(QStringLiteral("Attack ") + kind);
    // SIGTERM makes rushload stop and print its summary, which is read from its standard output
    // below.
    load.terminate();
    load.waitForFinished(10000);
    const QString out = QString::fromUtf8(load.readAllStandardOutput());
    // Only the text from the summary heading onwards goes into the report.
    const qsizetype summary = out.indexOf(QLatin1String("=== rushload attack summary"));
    report << QStringLiteral("What rushload saw of the attack:");
    report << QStringLiteral("```");
    report << (summary < 0 ? QStringLiteral("(no summary)") : out.mid(summary).trimmed());
    report << QStringLiteral("```");
    report << QString();
    return true;
}

int Driver::run(const QStringList &args)
{
    int rushes = 300;
    int trials = 1000;
    int count = 60;
    QStringList attacks;
    // Arguments come in option and value pairs. An unknown option, or one without a value, ends
    // the run with code 2.
    for (int i = 0; i < args.size(); i += 2) {
        const QString &option = args[i];
        const bool known = option == QLatin1String("--rushes") || option == QLatin1String("--trials") ||
                           option == QLatin1String("--attack");
        if (!known || i + 1 >= args.size()) {
            std::fprintf(stderr, known ? "%s needs a value\n" : "unknown option %s (rushbench --help lists them)\n",
                         qPrintable(option));
            return 2;
        }
        if (option == QLatin1String("--rushes"))
            rushes = qMax(1, args[i + 1].toInt());
        else if (option == QLatin1String("--trials"))
            trials = qMax(1, args[i + 1].toInt());
        else
            attacks = args[i + 1].split(u',');
    }
    // Deaf last: it takes ten of the sixty seats.
    if (attacks == QStringList{QStringLiteral("all")})
        attacks = {QStringLiteral("idle"), QStringLiteral("slow"), QStringLiteral("oversized"),
                   QStringLiteral("burst"), QStringLiteral("deaf")};
    for (const QString &kind : std::as_const(attacks)) {
        if (LoadOptions::attackFromName(kind) == AttackKind::None) {
            std::fprintf(stderr,
                         "--attack takes idle, slow, oversized, deaf, burst, a list of them or all\n");
            return 2;
        }
    }
    QStringList report;
    BenchChild host;
    BenchChild echo;
    BenchChild ticker;
    // The ticker must say "ready" before any figure is taken, so its first gap reading is not
    // lost.
    if (!host.start({QStringLiteral("--role-host")}) || !echo.start({QStringLiteral("--role-echo")}) ||
        !ticker.start({QStringLiteral("--role-ticker")}) || ticker.readLine() != "ready") {
        std::fprintf(stderr, "cannot start the host, echo or ticker process\n");
        return 1;
    }
    m_ticker = &ticker;
    // The host's longest event-loop gap since the last call, next to the longest a plain
    // sleeping process on the same machine went without running in the same time.
    auto stalls = [&](const QString &what) {
        host.send("stalls");
        BenchGaps hostGaps;
        const double hostMs = benchParseStall(host.readLine(), &hostGaps) / 1000.0;
        // This last ticker reading closes the window. Both ticker totals are then cleared for the
        // next phase.
        tickerGap();
        const double tickerMs = m_tickerMax / 1000.0;
        const double ownMs = ownLongest(hostGaps, m_tickerGaps) / 1000.0;
        m_tickerMax = 0;
        m_tickerGaps.clear();
        if (hostMs < 0)
            report << QStringLiteral("%1: the host did not report its event loop").arg(what);
        else if (!what.isEmpty())
            report << QStringLiteral("%1: host event loop, longest gap between 1 ms ticks: %2 ms; a plain process "
                                     "sleeping 1 ms at a time, longest gap: %3 ms; longest part of a host gap "
                                     "while the plain process ran normally: %4 ms")
                          .arg(what)
                          .arg(hostMs, 0, 'f', 3)
                          .arg(tickerMs, 0, 'f', 3)
                          .arg(ownMs, 0, 'f', 3);
    };
    const QByteArray hostLine = host.readLine();
    const QByteArray echoLine = echo.readLine();
    if (!hostLine.startsWith("port ") || !echoLine.startsWith("port ")) {
        std::fprintf(stderr, "host or echo did not start: %s / %s\n", hostLine.constData(), echoLine.constData());
        return 1;
    }
    // Host and echo each print "port N" once they listen, and N is the port they took.
    const quint16 port = quint16(hostLine.mid(5).toUInt());
    const BenchStats ping = rtt(quint16(echoLine.mid(5).toUInt()), 2000);
    report << QStringLiteral("Loopback TCP ping-pong (yardstick): p50 %1, p99 %2").arg(benchFormatMs(ping.percentile(50)), benchFormatMs(ping.percentile(99)));
    report << QString();
    if (!m_room.connectAll(port, count)) {
        std::fprintf(stderr, "not every contestant could log in\n");
        return 1;
    }
    host.send("bcast");
    // The reply's fields 1, 2 and 3 hold the p50, the p99 and the number of connections.
    const QList<QByteArray> bcast = host.readLine().split(' ');
    report << QStringLiteral("One broadcast to all %1 connections: p50 %2 us, p99 %3 us")
                  .arg(QString::fromLatin1(bcast.value(3)), QString::fromLatin1(bcast.value(1)), QString::fromLatin1(bcast.value(2)));
    report << QString();
    stalls({});
    rushPhase("Quiet", rushes, host, report);
    stalls(QStringLiteral("Quiet"));
    report << QString();

    // With attacks, the storm, burst and ordering phases are skipped.
    if (!attacks.isEmpty()) {
        for (const QString &kind : std::as_const(attacks)) {
            if (!attackPhase(kind, rushes, port, host, report, stalls))
                return 1;
        }
        host.send("quit");
        std::printf("%s\n", qPrintable(report.join(u'\n')));
        return 0;
    }

    BenchChild storm;
    // The storm role gets the host's port and a rate of 1200 probe connections a second.
    storm.start({QStringLiteral("--role-storm"), QString::number(port), QStringLiteral("1200")});
    benchWaitFor([] { return false; }, 500); // let the storm reach its pace
    stalls({});
    rushPhase("Search storm, 1200 probe connections a second", rushes, host, report);
    stalls(QStringLiteral("Storm"));
    storm.stop();
    report << QString();

    // Every other contestant buzzing in the same millisecond: the worst the host can meet.
    stalls({});
    // A third of the rushes, and at least one. burst = true makes every contestant buzz at 4 ms.
    rushPhase("Burst: 59 contestants buzz at the same moment", qMax(1, rushes / 3), host, report, true);
    stalls(QStringLiteral("Burst"));
    report << QString();

    report << QStringLiteral("### Ordering: two contestants buzz one after the other");
    report << QStringLiteral("| gap | trials | decided | earlier won | measured gap p50 |");
    report << QStringLiteral("|---|---|---|---|---|");
    // Ordering at a 1 ms gap and then at a 0.2 ms gap. Each call adds one row to the table above.
    orderingPhase(1.0, trials, host, report);
    orderingPhase(0.2, trials, host, report);

    // The host is told to quit, and the BenchChild destructors kill any child still running on
    // return.
    host.send("quit");
    std::printf("%s\n", qPrintable(report.join(u'\n')));
    return 0;
}

} // namespace

// Returns the driver's exit code: 0 after a full report, 1 when a child or the log-ins failed, and
// 2 for bad options.
int runBenchDriver(const QStringList &args)
{
    Driver driver;
    return driver.run(args);
}
