#include "BenchRoles.h"

#include "Clock.h"
#include "HostConsole.h"
#include "HostCore.h"
#include "IniFile.h"
#include "RushControl.h"
#include "RushIni.h"
#include "TServerDM.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <unistd.h>

namespace {

// The main window's part, without a window.
class HeadlessConsole final : public HostConsole
{
public:
    void setServerStatusImage(int) override {}
    void setServerStatusCaption(const QString &) override {}
    void setRushStatusImage(int) override {}
    void setTitleText(const QString &) override {}
    void showLight(int, LightColour) override {}
    void stopCountdown() override {}
    void playCue(int) override {}
    QWidget *dialogParent() override { return nullptr; }
};

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// Commands on standard input, one a line: "start" (cancel, then start; answers
// "started <steady ns>"), "stalls" (the event loop's gaps since the last time, see
// benchStallLine), "quit".
int runBenchHost(const QStringList &)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    RushIni::write(ini, RushIni::IpAddress, QStringLiteral("127.0.0.1"));
    HeadlessConsole console;
    QTimer countdown;
    // Composed as the program composes it: the service and the referee on the network thread.
    HostCore core(ini, console, SteadyClock::instance(), 0, countdown, HostCore::Threading::Own);
    RushControl &rush = core.rush;
    core.setLocalAddressLookup([](QString &a) {
        a = QStringLiteral("127.0.0.2"); // never this address: the service binds 127.0.0.1 only
        return true;
    });
    core.ToggleService();
    if (!core.active()) {
        say("error cannot listen");
        return 1;
    }
    std::printf("port %u\n", core.serverPort());
    std::fflush(stdout);

    // The longest the event loop went without running a 1 ms timer.
    std::int64_t lastTick = SteadyClock::instance().counter();
    std::int64_t maxGap = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps; // over 2 ms: from, to
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const std::int64_t now = SteadyClock::instance().counter();
        maxGap = std::max(maxGap, now - lastTick);
        if (now - lastTick > 2'000'000 && gaps.size() < 10000)
            gaps.emplace_back(lastTick, now);
        lastTick = now;
    });
    ticker.start();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (command == "start") {
                rush.Act_cancelExecute();
                // The cancel runs on the network thread; the start is timed once it is done.
                core.runOnNetworkThread([] {});
                const std::int64_t t = SteadyClock::instance().counter();
                rush.act_startExecute();
                std::printf("started %lld\n", static_cast<long long>(t));
                std::fflush(stdout);
            } else if (command == "stalls") {
                QByteArray what;
                const std::int64_t longest = benchLongestEvent(&what);
                std::fprintf(stderr, "host: longest event %.3f ms (%s)\n", double(longest) / 1e6, what.constData());
                std::printf("%s\n", benchStallLine(maxGap, gaps).constData());
                std::fflush(stdout);
                maxGap = 0;
                gaps.clear();
            } else if (command == "bcast") {
                // The cost of one broadcast to every open connection, where the service runs.
                std::vector<double> took;
                int connections = 0;
                core.runOnNetworkThread([&] {
                    TServerDM &service = core.service();
                    for (int i = 0; i < 200; ++i) {
                        const std::int64_t t0 = SteadyClock::instance().counter();
                        service.broadcast(QStringLiteral("9"));
                        took.push_back(double(SteadyClock::instance().counter() - t0) / 1000.0);
                    }
                    connections = service.connectionCount();
                });
                std::sort(took.begin(), took.end());
                std::printf("bcast %.1f %.1f %d\n", took[took.size() / 2], took[took.size() * 99 / 100],
                            connections);
                std::fflush(stdout);
            } else if (command == "quit") {
                QCoreApplication::quit();
            }
        }
    });
    return QCoreApplication::exec();
}
