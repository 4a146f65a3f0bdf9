/*
 * Measures the shipped host and contestant programs as a user would run them. Each is started ten
 * times in fresh temporary folders, and its start-up time runs from launch to the "first-paint"
 * stamp it writes on standard error; the median and worst are reported. The host is then filled
 * with sixty log-ins, once with Latin and once with Chinese names, and its resident memory is read
 * from /proc. The contestant program's memory is read last, and the whole report goes to standard
 * output in one block.
 */
#include "BenchRoles.h"

#include "Clock.h"
#include "WireClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {


// Listening on port 0 lets the kernel pick a free port. The probe closes when it goes out of
// scope, so the port is free again when it is handed to the program.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Parses a line such as "VmRSS:   12345 kB": mid(6) drops the label, trimming and splitting on
// spaces leave "12345", giving 12345. Returns -1 if the file cannot be opened or has no such line.
long rssKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// A shipped program started in its own folders, as a user would start it.
struct Program
{
    // The process is declared after the folders, so it is destroyed (killed) before they are
    // removed.
    QTemporaryDir work;
    QTemporaryDir runtime;
    QTemporaryDir config;
    QProcess process;
    std::int64_t startedAt = 0;
    std::int64_t firstPaint = 0;

    // Returns true only once the program has written a non-zero first-paint stamp within 10 s.
    // RUSH_PORT and the XDG folders keep each run apart from the user's own settings and from the
    // other runs.
    bool start(const QString &path, quint16 port)
    {
        QFile ini(work.filePath(QStringLiteral("Rush.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[QDServer]\nIpAddress=127.0.0.1\n");
        ini.close();
        // The contestant program keeps client.ini beside itself: a copy of it runs from the work
        // folder, with its settings there.
        QString program = path;
        if (QFileInfo(path).fileName() == QLatin1String("rushpad")) {
            program = work.filePath(QStringLiteral("rushpad"));
            if (!QFile::copy(path, program))
                return false;
            QFile client(work.filePath(QStringLiteral("client.ini")));
            if (client.open(QIODevice::WriteOnly))
                client.write("[UserData]\nUserID=0\nUserName=Bench\n[ServerData]\nHost=127.0.0.1\n");
            client.close();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RUSH_PORT"), QString::number(port));
        env.insert(QStringLiteral("RUSH_TRACE_STARTUP"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        if (!env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work.path());
        // startupMs subtracts this from the program's first-paint stamp, so the figure is
        // meaningful only if the program stamps on this same steady clock.
        startedAt = SteadyClock::instance().counter();
        process.start(program, {});
        if (!process.waitForStarted(5000))
            return false;
        // The wait for the program's word sleeps in the kernel: a benchmark that polled here would
        // take one of the machine's processors from the program while it starts.
        process.setReadChannel(QProcess::StandardError);
        QByteArray err;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            err += process.readAllStandardError();
            const qsizetype at = err.indexOf("first-paint ");
            const qsizetype end = at >= 0 ? err.indexOf('\n', at) : -1;
            if (end >= 0) {
                // 12 is the length of "first-paint ", so "first-paint 123456\n" yields 123456.
                firstPaint = err.mid(at + 12, end - at - 12).toLongLong();
                return firstPaint != 0;
            }
            if (process.state() != QProcess::Running)
                return false;
            // Waits for the rest of the 10 s, at least 1 ms, so the timeout never reaches Qt's -1,
            // which means no limit.
            process.waitForReadyRead(int(std::max<qint64>(1, 10000 - timer.elapsed())));
        }
        return false;
    }
    // Converts nanoseconds to milliseconds: 250,000,000 ns gives 250.0 ms.
    double startupMs() const { return double(firstPaint - startedAt) / 1e6; }
    ~Program()
    {
        process.kill();
        process.waitForFinished(3000);
    }
};

// For an even count this takes the upper middle value: with ten starts, index 5, the sixth
// smallest. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int runBenchFootprint(const QStringList &)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString host = QDir(dir).absoluteFilePath(QStringLiteral("../../host/rushhost"));
    const QString pad = QDir(dir).absoluteFilePath(QStringLiteral("../../client/rushpad"));
    QStringList report;
    report << QStringLiteral("### Footprint (%1)")
                  .arg(qEnvironmentVariableIsSet("DISPLAY") ? QStringLiteral("X display ") + qEnvironmentVariable("DISPLAY")
                                                            : QStringLiteral("offscreen"));

    for (const auto &[name, path] : {std::pair{QStringLiteral("rushhost"), host}, std::pair{QStringLiteral("rushpad"), pad}}) {
        std::vector<double> startups;
        for (int i = 0; i < 10; ++i) {
            Program p;
            if (!p.start(path, freePort())) {
                std::fprintf(stderr, "%s did not paint its window\n", qPrintable(name));
                return 1;
            }
            startups.push_back(p.startupMs());
        }
        report << QStringLiteral("- %1 start-up to first painted window: median %2 ms, worst %3 ms (10 starts)")
                      .arg(name)
                      .arg(median(startups), 0, 'f', 1)
                      .arg(*std::max_element(startups.begin(), startups.end()), 0, 'f', 1);
    }

    // The same sixty twice: with names in Latin letters, and with Chinese team names, which make
    // the host load the GB18030 converter that text in ASCII does without.
    for (const auto &[kind, pattern] : {std::pair{QStringLiteral("Latin"), QStringLiteral("%1,Team %1")},
                                        std::pair{QStringLiteral("Chinese"), QStringLiteral("%1,第%1队")}}) {
        const quint16 port = freePort();
        Program p;
        if (!p.start(host, port))
            return 1;
        // The host starts its service once its window is on the screen.
        if (!benchWaitForListening(port, [&p] { return p.process.state() == QProcess::Running; }, 10000)) {
            std::fprintf(stderr, "rushhost did not listen on port %u\n", unsigned(port));
            return 1;
        }
        std::vector<std::unique_ptr<WireClient>> clients;
        int accepted = 0;
        for (int n = 1; n <= 60; ++n) {
            auto c = std::make_unique<WireClient>();
            c->setAddress(QStringLiteral("127.0.0.1"));
            c->setPort(port);
            c->setUserName(pattern.arg(n));
            // Only accepted log-ins are counted; refusals add nothing.
            QObject::connect(c.get(), &WireClient::loginVerdict, [&accepted](bool ok) { accepted += ok ? 1 : 0; });
            c->open();
            clients.push_back(std::move(c));
            // The predicate never holds, so each log-in is followed by a pause of the wait's 10 ms
            // limit.
            benchWaitFor([] { return false; }, 10);
        }
        // The report shows the accepted count, so a run that falls short of 60 within 30 s is
        // visible there; the further second lets the host settle before its memory is read.
        benchWaitFor([&] { return accepted == 60; }, 30000);
        benchWaitFor([] { return false; }, 1000);
        report << QStringLiteral("- rushhost resident memory with %1 contestants logged in, names in %2: %3 MB")
                      .arg(accepted)
                      .arg(kind)
                      .arg(double(rssKb(p.process.processId())) / 1024.0, 0, 'f', 1);
    }
    {
        // No host serves this port, so the contestant program is measured idle and unconnected.
        Program p;
        if (!p.start(pad, freePort()))
            return 1;
        benchWaitFor([] { return false; }, 1000);
        report << QStringLiteral("- rushpad resident memory: %1 MB").arg(double(rssKb(p.process.processId())) / 1024.0, 0, 'f', 1);
    }
    std::printf("%s\n", qPrintable(report.join(u'\n')));
    return 0;
}
