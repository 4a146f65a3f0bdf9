#include "BenchContestants.h"
#include "BenchRoles.h"
#include "ThreadScheduling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

// The host under test against the epoll yardstick (--role-epoll), rush for rush in turn: the
// same contestants' figures on both, so that what the host costs beyond what the machine and
// the protocol cost shows as a ratio. Every contestant buzzes exactly D after its own "0"
// reached its socket.
namespace {

constexpr char kTracePrefix[] = "decision-trace ";
constexpr char kTimingPrefix[] = "timing-trace ";

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A host that rushes are run on, with its contestants.
class RushTarget
{
public:
    explicit RushTarget(QString label) : label(std::move(label)) {}
    virtual ~RushTarget() = default;
    // Cancels and starts one rush; false when the host cannot be made to.
    virtual bool release() = 0;

    // What the host traced since the last call. "decision-trace <arrival> <handoff>": the
    // winning buzz's arrival and the first handoff of its "1:". "timing-trace <seat> <start>
    // <arrival>": when the seat's "0" was handed over (or the start stamped) and its buzz
    // arrived. All in steady ns. Other lines of the host's standard error go to this program's.
    struct Traces
    {
        std::vector<std::pair<Ns, Ns>> decisions;
        std::vector<std::tuple<int, Ns, Ns>> timings;
    };
    Traces traces()
    {
        Traces found;
        const auto fieldsAfter = [](const QByteArray &line, const char *prefix) {
            return line.mid(int(std::strlen(prefix))).trimmed().split(' ');
        };
        for (const QByteArray &line : child.errorLines()) {
            if (line.startsWith(kTracePrefix)) {
                const QList<QByteArray> fields = fieldsAfter(line, kTracePrefix);
                if (fields.size() >= 2)
                    found.decisions.emplace_back(fields[0].toLongLong(), fields[1].toLongLong());
            } else if (line.startsWith(kTimingPrefix)) {
                const QList<QByteArray> fields = fieldsAfter(line, kTimingPrefix);
                if (fields.size() >= 3)
                    found.timings.emplace_back(fields[0].toInt(), fields[1].toLongLong(), fields[2].toLongLong());
            } else if (!line.trimmed().isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(label), line.constData());
            }
        }
        return found;
    }

    QString label;
    quint16 port = 0;
    ContestantRoom room;
    BenchChild child;
    bool everTraced = false;
};

QProcessEnvironment traceEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RUSH_TRACE_DECISION"), QStringLiteral("1"));
    return env;
}

// The headless host (--role-host) or the yardstick (--role-epoll): another role of this program
// that answers "start" with "started <ns>".
class RoleTarget final : public RushTarget
{
public:
    using RushTarget::RushTarget;
    bool start(const QString &role, QString *error)
    {
        if (!child.start({role}, true, traceEnvironment())) {
            *error = QStringLiteral("cannot start %1").arg(role);
            return false;
        }
        const QByteArray line = child.readLine();
        if (!line.startsWith("port ")) {
            *error = QStringLiteral("%1 did not start: %2").arg(role, QString::fromUtf8(line));
            return false;
        }
        port = quint16(line.mid(5).toUInt());
        return true;
    }
    bool release() override
    {
        child.send("start");
        return child.readLine().startsWith("started ");
    }
};

// The shipped rushhost with its window, started as a user would in a folder of its own, and
// driven as a quiz master does it: F6 (cancel), F12 (prepare), F9 (start) to its window, by
// xdotool through the XTest extension.
class GuiTarget final : public RushTarget
{
public:
    using RushTarget::RushTarget;
    ~GuiTarget() override { child.stop(); } // before its folders go
    bool start(const QString &program, QString *error)
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty()) {
            *error = QStringLiteral("--gui-host needs an X display: set DISPLAY (an Xvfb server is fine)");
            return false;
        }
        m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (m_xdotool.isEmpty()) {
            *error = QStringLiteral("--gui-host needs xdotool (tools/setup.sh installs it)");
            return false;
        }
        if (!QFile::exists(program)) {
            *error = QStringLiteral("no host program at %1").arg(program);
            return false;
        }
        // The service starts with the program, on loopback; no countdown between prepare and
        // start, and a light for each of the 60 seats.
        QFile ini(m_work.filePath(QStringLiteral("Rush.ini")));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[QDServer]\nAutoStart=1\nIpAddress=127.0.0.1\nCountDown=0\nlight_Count=60\n") < 0) {
            *error = QStringLiteral("cannot write %1").arg(ini.fileName());
            return false;
        }
        ini.close();
        port = freePort();
        QProcessEnvironment env = traceEnvironment();
        env.insert(QStringLiteral("RUSH_PORT"), QString::number(port));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path()); // its single-instance lock
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!child.start({}, true, env, program, m_work.path())) {
            *error = QStringLiteral("cannot start %1").arg(program);
            return false;
        }
        const bool listening = benchWaitForListening(port, [this] { return child.running(); }, 15000);
        if (!listening || !child.running()) {
            *error = QStringLiteral("%1 did not listen on port %2").arg(program).arg(port);
            return false;
        }
        // Its main window: the visible one of its process.
        QProcess search;
        search.start(m_xdotool, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(child.processId())});
        if (!search.waitForFinished(15000)) {
            search.kill();
            search.waitForFinished();
        }
        const QList<QByteArray> windows = search.readAllStandardOutput().trimmed().split('\n');
        m_window = QString::fromLatin1(windows.value(windows.size() - 1)).trimmed();
        if (m_window.isEmpty()) {
            *error = QStringLiteral("no visible window of %1 on display %2").arg(program, qEnvironmentVariable("DISPLAY"));
            return false;
        }
        // Input focus to it: xdotool sends keys to the window that has the focus through the
        // XTest extension, as typed keys, and to any other by XSendEvent.
        QProcess::execute(m_xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window});
        QProcess focus;
        focus.start(m_xdotool, {QStringLiteral("getwindowfocus")});
        focus.waitForFinished(5000);
        m_focused = QString::fromLatin1(focus.readAllStandardOutput().trimmed()) == m_window;
        return true;
    }
    // How the keys reach the window.
    QString keyPath() const
    {
        return m_focused ? QStringLiteral("through XTest, the window holding the input focus")
                         : QStringLiteral("by XSendEvent, another window holding the input focus");
    }
    bool release() override
    {
        return child.running() &&
               QProcess::execute(m_xdotool, {QStringLiteral("key"), QStringLiteral("--window"), m_window,
                                             QStringLiteral("F6"), QStringLiteral("F12"), QStringLiteral("F9")}) == 0;
    }

private:
    QTemporaryDir m_work;
    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    QString m_xdotool;
    QString m_window;
    bool m_focused = false;
};

// The figures of one host in one block of rushes.
struct TargetFigures
{
    BenchFigure decision;    // first buzz sent → "1:" reached every contestant
    BenchFigure spread;      // max − min of the reported times
    BenchFigure spreadOwn;   // the same with each contestant's actual wait taken out
    BenchFigure spreadTraced; // the same over the host's own unrounded times (its trace)
    BenchFigure startSpread; // first → last contestant's "0" reached its socket
    BenchFigure handoff;     // buzz arrival → first "1:" handed to the kernel (the host's trace)
    int complete = 0;
    int incomplete = 0;
    int calm = 0;
    int wrongWinners = 0;
    QStringList wrongWinnerNotes; // the first ten

};

class Versus : public QObject
{
public:
    int run(const QStringList &args);

private:
    // One rush on target; false when the target can no longer be driven.
    bool rush(RushTarget &target, TargetFigures &figures);
    double tickerGap();

    BenchChild m_ticker;
    Ns m_delay = 5'000'000;
};

double Versus::tickerGap()
{
    m_ticker.send("stalls");
    BenchGaps gaps;
    return benchParseStall(m_ticker.readLine(), &gaps);
}

bool Versus::rush(RushTarget &target, TargetFigures &figures)
{
    std::deque<Contestant> &cs = target.room.contestants;
    const int n = int(cs.size());
    target.traces(); // a trace left from before belongs to no rush of this block
    tickerGap();
    const int serial = ++target.room.serial;
    if (!target.release())
        return false;
    if (!benchWaitFor([&] { return std::all_of(cs.begin(), cs.end(), [&](const Contestant &c) { return c.rushSerial == serial; }); },
                      3000)) {
        ++figures.incomplete;
        return true;
    }
    // Each buzzes D after its own "0" reached its socket, in the order the "0"s arrived.
    std::vector<Contestant *> order;
    for (Contestant &c : cs)
        order.push_back(&c);
    std::sort(order.begin(), order.end(), [](const Contestant *a, const Contestant *b) { return a->recv0 < b->recv0; });
    for (Contestant *c : order) {
        benchSpinUntil(c->recv0 + m_delay);
        c->buzz();
    }
    const bool answered = benchWaitFor(
        [&] {
            return std::all_of(cs.begin(), cs.end(),
                               [&](const Contestant &c) { return c.recv1 != 0 && c.reported.size() >= n; });
        },
        3000);
    if (!answered) {
        ++figures.incomplete;
        return true;
    }
    const double machineGap = tickerGap();
    const bool calm = machineGap >= 0 && machineGap <= kBenchCalmGapUs;
    figures.calm += calm ? 1 : 0;
    ++figures.complete;

    const Contestant *first = order.front();
    Ns last1 = 0, first0 = order.front()->recv0, last0 = order.back()->recv0;
    for (const Contestant &c : cs) {
        last1 = std::max(last1, c.recv1);
        if (c.sentBuzz < first->sentBuzz)
            first = &c;
    }
    figures.decision.add(double(last1 - first->sentBuzz) / 1000.0, calm);
    figures.startSpread.add(double(last0 - first0) / 1000.0, calm);
    const QHash<QString, double> &reported = cs.front().reported;
    double low = 1e18, high = -1e18, lowOwn = 1e18, highOwn = -1e18;
    for (const Contestant &c : cs) {
        const double time = reported.value(c.name);
        const double own = time - double(c.waited()) / 1000.0;
        low = std::min(low, time);
        high = std::max(high, time);
        lowOwn = std::min(lowOwn, own);
        highOwn = std::max(highOwn, own);
    }
    figures.spread.add(high - low, calm);
    figures.spreadOwn.add(highOwn - lowOwn, calm);
    if (cs.front().winner != first->name) {
        ++figures.wrongWinners;
        const auto winner = std::find_if(cs.begin(), cs.end(), [&](const Contestant &c) { return c.name == cs.front().winner; });
        if (figures.wrongWinnerNotes.size() < 10 && winner != cs.end())
            figures.wrongWinnerNotes << QStringLiteral("%1 won, whose buzz left %2 us after that of %3 (reported %4 and %5 ms)")
                                            .arg(winner->name)
                                            .arg(double(winner->sentBuzz - first->sentBuzz) / 1000.0, 0, 'f', 1)
                                            .arg(first->name)
                                            .arg(reported.value(winner->name) / 1000.0, 0, 'f', 1)
                                            .arg(reported.value(first->name) / 1000.0, 0, 'f', 1);
    }

    // The host's own account of the decision and of every contestant's time, if it gives one.
    std::optional<double> traced;
    QHash<int, Ns> timed; // seat → the host's unrounded time of its buzz
    benchWaitFor(
        [&] {
            const RushTarget::Traces found = target.traces();
            for (const auto &[arrival, handoff] : found.decisions) {
                // The one line of this rush: its buzz arrived after the first "0" and before the
                // last "1:". (Arrival stamps come from the real-time clock and may read a little
                // before the buzz's send on the steady clock.)
                if (!traced && arrival >= first0 && arrival <= last1) {
                    traced = double(handoff - arrival) / 1000.0;
                    target.everTraced = true;
                }
            }
            for (const auto &[seat, start, arrival] : found.timings) {
                if (arrival >= first0 && !timed.contains(seat))
                    timed.insert(seat, arrival - start);
            }
            return traced.has_value() && timed.size() >= n;
        },
        target.everTraced ? 100 : 0);
    if (timed.size() >= n) {
        double lowTraced = 1e18, highTraced = -1e18;
        for (const Contestant &c : cs) {
            const double own = double(timed.value(c.number) - c.waited()) / 1000.0;
            lowTraced = std::min(lowTraced, own);
            highTraced = std::max(highTraced, own);
        }
        figures.spreadTraced.add(highTraced - lowTraced, calm);
    }
    if (traced)
        figures.handoff.add(*traced, calm);
    return true;
}

QString ratio(const BenchStats &host, const BenchStats &yardstick, double p)
{
    if (host.values.isEmpty() || yardstick.values.isEmpty())
        return QStringLiteral("–");
    const double y = yardstick.percentile(p);
    if (y <= 0)
        return QStringLiteral("– (yardstick 0)");
    return QString::number(host.percentile(p) / y, 'f', 1);
}

int Versus::run(const QStringList &args)
{
    bool guiHost = false;
    int rushes = 200;
    QList<int> counts{60};
    int driverSliceUs = int(ThreadScheduling::kShortSliceNs / 1000);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString value = args.value(i + 1);
        if (a == QLatin1String("--gui-host")) {
            guiHost = true;
        } else if (a == QLatin1String("--yardstick")) {
            // The comparison itself; no value.
        } else if (a == QLatin1String("--rushes")) {
            rushes = qMax(1, value.toInt());
            ++i;
        } else if (a == QLatin1String("--delay-ms")) {
            const int ms = value.toInt();
            if (ms < 1 || ms > 1000) {
                std::fprintf(stderr, "--delay-ms takes 1 to 1000\n");
                return 2;
            }
            m_delay = Ns(ms) * 1'000'000;
            ++i;
        } else if (a == QLatin1String("--driver-slice-us")) {
            bool ok = false;
            driverSliceUs = value.toInt(&ok);
            if (!ok || (driverSliceUs != 0 && (driverSliceUs < 100 || driverSliceUs > 100'000))) {
                std::fprintf(stderr, "--driver-slice-us takes 100 to 100000, or 0 for the kernel's default\n");
                return 2;
            }
            ++i;
        } else if (a == QLatin1String("--contestants")) {
            counts.clear();
            for (const QString &part : value.split(u',')) {
                bool ok = false;
                const int count = part.toInt(&ok);
                if (!ok || count < 2 || count > Rush::kMaxContestant) {
                    std::fprintf(stderr, "--contestants takes a list of counts from 2 to 60, such as 10,30,60\n");
                    return 2;
                }
                counts << count;
            }
            ++i;
        } else {
            std::fprintf(stderr, "unknown option beside --yardstick / --gui-host: %s\n", qPrintable(a));
            return 2;
        }
    }

    // This thread stands in for sixty contestants' own computers, and busy-waits for their buzzes
    // on one of the machine's processors. With a short time slice it gives that processor up as
    // soon as a host it measures wakes there, as the contestants' computers in a room would never
    // hold it; the programs it starts begin with the kernel's defaults.
    QString driverWhat = QStringLiteral("the kernel's default time slice");
    if (driverSliceUs > 0) {
        const int error = ThreadScheduling::request(std::nullopt, std::uint64_t(driverSliceUs) * 1000, true).sliceError;
        const std::uint64_t granted = ThreadScheduling::currentSliceNs();
        if (error != 0)
            driverWhat += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
        else if (granted == 0)
            driverWhat += QStringLiteral(" (this kernel does not let a thread choose its slice)");
        else
            driverWhat = QStringLiteral("a time slice of %1 µs").arg(double(granted) / 1000.0);
    }

    QString error;
    std::unique_ptr<RushTarget> host;
    QString hostWhat;
    if (guiHost) {
        auto gui = std::make_unique<GuiTarget>(QStringLiteral("rushhost"));
        const QString program = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../host/rushhost"));
        if (!gui->start(program, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        hostWhat = QStringLiteral("the shipped rushhost, full screen on X display %1, driven by the keys F6, F12, F9 "
                                  "sent by xdotool %2")
                       .arg(qEnvironmentVariable("DISPLAY"), gui->keyPath());
        host = std::move(gui);
    } else {
        auto role = std::make_unique<RoleTarget>(QStringLiteral("host"));
        if (!role->start(QStringLiteral("--role-host"), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        hostWhat = QStringLiteral("the host without a window (--role-host), started by command");
        host = std::move(role);
    }
    RoleTarget yardstick(QStringLiteral("yardstick"));
    if (!yardstick.start(QStringLiteral("--role-epoll"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!m_ticker.start({QStringLiteral("--role-ticker")}) || m_ticker.readLine() != "ready") {
        std::fprintf(stderr, "cannot start the ticker process\n");
        return 1;
    }

    QStringList report;
    report << QStringLiteral("### Host under test against the epoll yardstick");
    report << QStringLiteral("Host under test: %1. Every contestant buzzes %2 ms after its own \"0\" reached its "
                             "socket; rushes alternate between the two hosts. The contestants' driver runs with %3.")
                  .arg(hostWhat)
                  .arg(double(m_delay) / 1e6)
                  .arg(driverWhat);
    report << QString();
    struct Block
    {
        int count;
        TargetFigures host, yardstick;
    };
    std::vector<Block> blocks;
    for (const int count : std::as_const(counts)) {
        Block &block = blocks.emplace_back();
        block.count = count;
        // The contestants of the last block leave, and the same numbers log in again.
        for (RushTarget *t : {host.get(), static_cast<RushTarget *>(&yardstick)}) {
            t->room.clear();
            benchWaitFor([] { return false; }, 300);
            if (!t->room.connectAll(t->port, count)) {
                std::fprintf(stderr, "not every one of %d contestants could log in to %s\n", count, qPrintable(t->label));
                return 1;
            }
        }
        for (int r = 0; r < rushes; ++r) {
            // Which host goes first alternates, so that neither always follows the other.
            const bool hostFirst = r % 2 == 0;
            RushTarget &a = hostFirst ? *host : static_cast<RushTarget &>(yardstick);
            RushTarget &b = hostFirst ? static_cast<RushTarget &>(yardstick) : *host;
            if (!rush(a, hostFirst ? block.host : block.yardstick) || !rush(b, hostFirst ? block.yardstick : block.host)) {
                std::fprintf(stderr, "a host stopped answering\n");
                return 1;
            }
        }
        std::fprintf(stderr, "%d contestants: %d + %d rushes done\n", count, block.host.complete, block.yardstick.complete);
    }
    host->room.clear();
    yardstick.room.clear();
    yardstick.child.send("quit");

    for (const Block &block : blocks) {
        for (const auto &[name, f] : {std::pair{QStringLiteral("host"), &block.host},
                                      std::pair{QStringLiteral("yardstick"), &block.yardstick}}) {
            report << QStringLiteral("%1 contestants, %2: %3 rushes complete, %4 incomplete, %5 calm%6")
                          .arg(block.count)
                          .arg(name)
                          .arg(f->complete)
                          .arg(f->incomplete)
                          .arg(f->calm)
                          .arg(f->wrongWinners == 0
                                   ? QStringLiteral("; the first buzz sent won every one")
                                   : QStringLiteral("; the first buzz sent did NOT win %1: ").arg(f->wrongWinners) +
                                         f->wrongWinnerNotes.join(QStringLiteral("; ")));
        }
    }
    report << QString();
    const auto table = [&](bool calmOnly) {
        report << (calmOnly ? QStringLiteral("Calm rushes only (no plain process kept off the processor for more than "
                                             "%1 ms):")
                                  .arg(kBenchCalmGapUs / 1000.0)
                            : QStringLiteral("All rushes:"));
        report << QStringLiteral("| contestants | figure | host p50 | host p99 | yardstick p50 | yardstick p99 | "
                                 "host/yardstick p50 | host/yardstick p99 |");
        report << QStringLiteral("|---|---|---|---|---|---|---|---|");
        for (const Block &block : blocks) {
            // Only the host's own trace may be missing: no other figure is ever empty for a block
            // with complete rushes.
            const auto row = [&](const QString &what, BenchFigure TargetFigures::*figure, const QString &none) {
                const BenchStats &h = calmOnly ? (block.host.*figure).calm : (block.host.*figure).all;
                const BenchStats &y = calmOnly ? (block.yardstick.*figure).calm : (block.yardstick.*figure).all;
                const auto cell = [&none](const BenchStats &s, double p) {
                    return s.values.isEmpty() ? none : benchFormatMs(s.percentile(p));
                };
                report << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                              .arg(block.count)
                              .arg(what, cell(h, 50), cell(h, 99), cell(y, 50), cell(y, 99), ratio(h, y, 50),
                                   ratio(h, y, 99));
            };
            row(QStringLiteral("decision: first buzz sent → \"1:\" reached all"), &TargetFigures::decision, QStringLiteral("–"));
            row(QStringLiteral("spread of the reported times"), &TargetFigures::spread, QStringLiteral("–"));
            row(QStringLiteral("spread, each one's actual wait taken out"), &TargetFigures::spreadOwn, QStringLiteral("–"));
            row(QStringLiteral("spread, the host's unrounded times, actual wait taken out"), &TargetFigures::spreadTraced,
                QStringLiteral("not reported by this host"));
            row(QStringLiteral("\"0\" reached the first → the last contestant"), &TargetFigures::startSpread, QStringLiteral("–"));
            row(QStringLiteral("buzz arrival → first \"1:\" handed to the kernel"), &TargetFigures::handoff,
                QStringLiteral("not reported by this host"));
        }
        report << QString();
    };
    table(false);
    table(true);
    std::printf("%s\n", qPrintable(report.join(u'\n')));
    return 0;
}

} // namespace

int runBenchVersus(const QStringList &args)
{
    Versus versus;
    return versus.run(args);
}
