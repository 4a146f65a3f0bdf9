#include "BenchRoles.h"

#include "Clock.h"
#include "LoadSummary.h"
#include "WireClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Ns = std::int64_t;

Ns now()
{
    return SteadyClock::instance().counter();
}

void spinUntil(Ns t)
{
    while (now() < t) {
    }
}


struct Stats
{
    QList<double> values; // microseconds
    void add(double v) { values.append(v); }
    double percentile(double p) const
    {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return LoadStats::percentile(sorted, p);
    }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

QString fmt(double us)
{
    return QString::number(us / 1000.0, 'f', 3) + QStringLiteral(" ms");
}

// A child process of this program in another role, talking line by line.
class Child
{
public:
    bool start(const QStringList &args)
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(5000);
    }
    QByteArray readLine(int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine()) {
            if (t.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(50);
        }
        return m_process.readLine().trimmed();
    }
    void send(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(1000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    ~Child() { stop(); }

private:
    QProcess m_process;
};

struct Contestant
{
    int number = 0;
    QString name;
    std::unique_ptr<WireClient> client;
    bool verdict = false;
    bool answered = false;
    Ns recv0 = 0;
    Ns sentBuzz = 0;
    Ns recv1 = 0;
    QString winner;
    // Reported time per user name, in microseconds, seen in this rush.
    QHash<QString, double> reported;
    int rushSerial = 0;
};

double parseElapsed(const QString &text)
{
    // S'FFFF"
    const qsizetype q = text.indexOf(u'\'');
    if (q < 0)
        return -1;
    return text.left(q).toDouble() * 1e6 + text.mid(q + 1, 4).toDouble() * 100.0;
}

class Driver : public QObject
{
public:
    int run(const QStringList &args);

private:
    bool connectAll(quint16 port, int count);
    void onBroadcast(Contestant &c, const QString &text);
    void rushPhase(const char *title, int rushes, Child &host, QStringList &report, bool burst = false);
    void orderingPhase(double gapMs, int trials, Child &host, QStringList &report);
    bool startRush(Child &host, Ns *sent);
    Stats rtt(quint16 port, int count);

    std::vector<Contestant> m_contestants;
    std::function<void(Contestant &)> m_onStart;
    int m_serial = 0;
};

void Driver::onBroadcast(Contestant &c, const QString &text)
{
    const Ns t = now();
    if (text == QLatin1String("0")) {
        c.recv0 = t;
        c.recv1 = 0;
        c.sentBuzz = 0;
        c.winner.clear();
        c.reported.clear();
        c.rushSerial = m_serial;
        if (m_onStart)
            m_onStart(c);
    } else if (text.startsWith(QLatin1String("1:"))) {
        c.recv1 = t;
        c.winner = text.mid(2);
    } else if (text.startsWith(QLatin1String("2:"))) {
        const QString line = text.mid(2);
        const qsizetype gap = line.indexOf(QLatin1String("  "));
        if (gap > 0)
            c.reported.insert(line.left(gap), parseElapsed(line.mid(gap + 2)));
    }
}

bool Driver::connectAll(quint16 port, int count)
{
    m_contestants.resize(count);
    for (int i = 0; i < count; ++i) {
        Contestant &c = m_contestants[i];
        c.number = i + 1;
        c.name = QStringLiteral("%1,Team %1").arg(c.number);
        c.client = std::make_unique<WireClient>();
        c.client->setAddress(QStringLiteral("127.0.0.1"));
        c.client->setPort(port);
        c.client->setUserName(c.name);
        QObject::connect(c.client.get(), &WireClient::loginVerdict, this, [&c](bool ok) {
            c.answered = true;
            c.verdict = ok;
        });
        QObject::connect(c.client.get(), &WireClient::broadcast, this,
                         [this, &c](const QString &text) { onBroadcast(c, text); });
        c.client->open();
        // The host accepts from a short queue: contestants arrive a little apart, as in a room.
        benchWaitFor([] { return false; }, 10);
    }
    return benchWaitFor(
               [this] {
                   return std::all_of(m_contestants.begin(), m_contestants.end(),
                                      [](const Contestant &c) { return c.answered; });
               },
               30000) &&
           std::all_of(m_contestants.begin(), m_contestants.end(), [](const Contestant &c) { return c.verdict; });
}

bool Driver::startRush(Child &host, Ns *sent)
{
    ++m_serial;
    host.send("start");
    const QByteArray line = host.readLine();
    if (!line.startsWith("started "))
        return false;
    *sent = line.mid(8).toLongLong();
    return true;
}

Stats Driver::rtt(quint16 port, int count)
{
    Stats stats;
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(3000))
        return stats;
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    for (int i = 0; i < count; ++i) {
        const Ns t0 = now();
        s.write("x", 1);
        s.flush();
        while (s.bytesAvailable() < 1)
            s.waitForReadyRead(1000);
        s.read(1);
        stats.add(double(now() - t0) / 1000.0);
    }
    return stats;
}

void Driver::rushPhase(const char *title, int rushes, Child &host, QStringList &report, bool burst)
{
    Stats fanOut, decision, accuracyWinner, accuracyAll;
    int done = 0;
    int winnerIndex = 0;
    const Ns buzzDelay = 2'000'000;
    m_onStart = [&, burst](Contestant &c) {
        // The winner 2 ms after its start; the others from 20 ms on, 0.5 ms apart, as
        // reactions spread in a room (all at once is the burst measured separately).
        const bool winner = c.number - 1 == winnerIndex;
        const int ms = winner ? 2 : (burst ? 4 : 20 + (c.number - 1) / 2);
        Contestant *cp = &c;
        QTimer::singleShot(ms, Qt::PreciseTimer, this, [cp, winner, buzzDelay] {
            if (winner)
                spinUntil(cp->recv0 + buzzDelay);
            cp->sentBuzz = now();
            cp->client->sendCodedMessage(1000 + cp->number, cp->name);
        });
    };
    const int n = int(m_contestants.size());
    for (int r = 0; r < rushes; ++r) {
        winnerIndex = r % n;
        Ns sent0 = 0;
        if (!startRush(host, &sent0))
            break;
        const int serial = m_serial;
        const bool complete = benchWaitFor(
            [&] {
                for (const Contestant &c : m_contestants) {
                    if (c.rushSerial != serial || c.recv1 == 0 || c.reported.size() < n)
                        return false;
                }
                return true;
            },
            3000);
        if (!complete)
            continue;
        Ns last0 = 0, last1 = 0;
        for (const Contestant &c : m_contestants) {
            last0 = std::max(last0, c.recv0);
            last1 = std::max(last1, c.recv1);
        }
        const Contestant &w = m_contestants[winnerIndex];
        fanOut.add(double(last0 - sent0) / 1000.0);
        decision.add(double(last1 - w.sentBuzz) / 1000.0);
        const QHash<QString, double> &reported = m_contestants[0].reported;
        for (const Contestant &c : m_contestants) {
            const double excess = reported.value(c.name) - double(c.sentBuzz - c.recv0) / 1000.0;
            accuracyAll.add(excess);
            if (&c == &w)
                accuracyWinner.add(excess);
        }
        if (m_contestants[0].winner != w.name)
            report << QStringLiteral("  ! rush %1: winner %2, expected %3").arg(r).arg(m_contestants[0].winner, w.name);
        ++done;
    }
    m_onStart = nullptr;
    report << QStringLiteral("### %1 (%2 rushes, %3 contestants)").arg(QLatin1String(title)).arg(done).arg(n);
    report << QStringLiteral("| figure | p50 | p99 | max |");
    report << QStringLiteral("|---|---|---|---|");
    auto row = [&](const QString &name, const Stats &s) {
        report << QStringLiteral("| %1 | %2 | %3 | %4 |").arg(name, fmt(s.percentile(50)), fmt(s.percentile(99)), fmt(s.max()));
    };
    row(QStringLiteral("start fan-out (\"0\" sent → last of all received)"), fanOut);
    row(QStringLiteral("decision (buzz sent → all received \"1:\")"), decision);
    row(QStringLiteral("reported − actually waited, winner"), accuracyWinner);
    row(QStringLiteral("reported − actually waited, all"), accuracyAll);
}

void Driver::orderingPhase(double gapMs, int trials, Child &host, QStringList &report)
{
    Contestant &a = m_contestants[0];
    Contestant &b = m_contestants[1];
    int earlierWon = 0, decided = 0;
    Stats actualGap;
    for (int t = 0; t < trials; ++t) {
        Contestant &first = (t % 2 == 0) ? a : b;
        Contestant &second = (t % 2 == 0) ? b : a;
        Ns sent0 = 0;
        if (!startRush(host, &sent0))
            break;
        const int serial = m_serial;
        if (!benchWaitFor([&] { return a.rushSerial == serial && b.rushSerial == serial; }, 3000))
            continue;
        // Both have the start; buzz gapMs apart, one after the other.
        const Ns at = std::max(a.recv0, b.recv0) + 1'000'000;
        spinUntil(at);
        const Ns t1 = now();
        first.client->sendCodedMessage(1000 + first.number, first.name);
        spinUntil(t1 + Ns(gapMs * 1e6));
        const Ns t2 = now();
        second.client->sendCodedMessage(1000 + second.number, second.name);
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
    report << QStringLiteral("| %1 ms | %2 | %3 | %4 (%5 %) | %6 |")
                  .arg(gapMs, 0, 'f', 1)
                  .arg(trials)
                  .arg(decided)
                  .arg(earlierWon)
                  .arg(decided ? 100.0 * earlierWon / decided : 0.0, 0, 'f', 2)
                  .arg(fmt(actualGap.percentile(50)));
}

int Driver::run(const QStringList &args)
{
    int rushes = 300;
    int trials = 1000;
    int count = 60;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rushes"))
            rushes = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--trials"))
            trials = qMax(1, args[i + 1].toInt());
    }
    QStringList report;
    Child host;
    Child echo;
    if (!host.start({QStringLiteral("--role-host")}) || !echo.start({QStringLiteral("--role-echo")})) {
        std::fprintf(stderr, "cannot start the host or echo process\n");
        return 1;
    }
    const QByteArray hostLine = host.readLine();
    const QByteArray echoLine = echo.readLine();
    if (!hostLine.startsWith("port ") || !echoLine.startsWith("port ")) {
        std::fprintf(stderr, "host or echo did not start: %s / %s\n", hostLine.constData(), echoLine.constData());
        return 1;
    }
    const quint16 port = quint16(hostLine.mid(5).toUInt());
    const Stats ping = rtt(quint16(echoLine.mid(5).toUInt()), 2000);
    report << QStringLiteral("Loopback TCP ping-pong (yardstick): p50 %1, p99 %2").arg(fmt(ping.percentile(50)), fmt(ping.percentile(99)));
    report << QString();
    if (!connectAll(port, count)) {
        std::fprintf(stderr, "not every contestant could log in\n");
        return 1;
    }
    host.send("bcast");
    const QList<QByteArray> bcast = host.readLine().split(' ');
    report << QStringLiteral("One broadcast to all %1 connections: p50 %2 us, p99 %3 us")
                  .arg(QString::fromLatin1(bcast.value(3)), QString::fromLatin1(bcast.value(1)), QString::fromLatin1(bcast.value(2)));
    report << QString();
    host.send("stalls");
    host.readLine();
    rushPhase("Quiet", rushes, host, report);
    host.send("stalls");
    const QByteArray quietStall = host.readLine();
    report << QStringLiteral("Host event loop, longest gap between 1 ms ticks: %1 ms")
                  .arg(double(quietStall.mid(6).toLongLong()) / 1000.0, 0, 'f', 3);
    report << QString();

    Child storm;
    storm.start({QStringLiteral("--role-storm"), QString::number(port), QStringLiteral("1200")});
    benchWaitFor([] { return false; }, 500); // let the storm reach its pace
    host.send("stalls");
    host.readLine();
    rushPhase("Search storm, 1200 probe connections a second", rushes, host, report);
    host.send("stalls");
    const QByteArray stall = host.readLine();
    report << QStringLiteral("Host event loop during the storm, longest gap between 1 ms ticks: %1 ms")
                  .arg(double(stall.mid(6).toLongLong()) / 1000.0, 0, 'f', 3);
    storm.stop();
    report << QString();

    // Every other contestant buzzing in the same millisecond: the worst the host can meet.
    host.send("stalls");
    host.readLine();
    rushPhase("Burst: 59 contestants buzz at the same moment", qMax(1, rushes / 3), host, report, true);
    host.send("stalls");
    const QByteArray burstStall = host.readLine();
    report << QStringLiteral("Host event loop in the burst, longest gap between 1 ms ticks: %1 ms")
                  .arg(double(burstStall.mid(6).toLongLong()) / 1000.0, 0, 'f', 3);
    report << QString();

    report << QStringLiteral("### Ordering: two contestants buzz one after the other");
    report << QStringLiteral("| gap | trials | decided | earlier won | measured gap p50 |");
    report << QStringLiteral("|---|---|---|---|---|");
    orderingPhase(1.0, trials, host, report);
    orderingPhase(0.2, trials, host, report);

    host.send("quit");
    std::printf("%s\n", qPrintable(report.join(u'\n')));
    return 0;
}

} // namespace

int runBenchDriver(const QStringList &args)
{
    Driver driver;
    return driver.run(args);
}
