// The contestant window under a flood: the real TfrmClient, in this process, logged in to a
// rogue host (FloodingHost, its own thread, a real loopback socket) that sends it broadcasts
// at a steady rate. A thread of its own plays the contestant: at random intervals it puts a
// click on btn_go, an Enter key or the hot key's signal into the window's event queue and
// notes the time; the figure is the time from then until the buzz frame reached the host.

#include "BenchRoles.h"

#include "FloodingHost.h"
#include "GlobalHotKey.h"
#include "LoadSummary.h"
#include "TfrmClient.h"
#include "WireClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

const char *const kWays[] = {"click", "Enter", "hot key"};

void press(TfrmClient &pad, int way)
{
    if (way == 0)
        QTest::mouseClick(pad.btn_go, Qt::LeftButton);
    else if (way == 1)
        QTest::keyClick(pad.focusWidget() ? pad.focusWidget() : &pad, Qt::Key_Return);
    else
        emit pad.findChild<GlobalHotKey *>()->activated();
}

void printStats(const char *what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("  %-8s n=%-4lld p50 %8.3f  p99 %8.3f  max %8.3f ms\n", what, qlonglong(ms.size()),
                LoadStats::percentile(ms, 50), LoadStats::percentile(ms, 99), LoadStats::percentile(ms, 100));
}

} // namespace

int runBenchPadFlood(int argc, char **argv)
{
    QApplication app(argc, argv);
    int trials = 300;
    int rate = 10000;
    int warmupMs = 2000;
    const QStringList args = app.arguments().mid(2);
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--trials"))
            trials = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rate"))
            rate = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--warmup"))
            warmupMs = args[i + 1].toInt();
    }
    if (trials <= 0 || rate <= 0 || warmupMs < 0) {
        std::fprintf(stderr, "usage: rushbench --pad-flood [--trials N] [--rate PER_SECOND] [--warmup MS]\n");
        return 2;
    }

    // Time lines of another team: every one of them adds a line to the message area.
    FloodingHost host(rate, [](std::int64_t i) { return QStringLiteral("2:9,Flood %1").arg(i); });
    QTemporaryDir dir;
    TfrmClient::Options options;
    options.iniPath = dir.filePath(QStringLiteral("client.ini"));
    options.port = host.port();
    options.askToSearch = false;
    TfrmClient pad(options);
    pad.show();
    if (!QTest::qWaitForWindowExposed(&pad)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    std::int64_t handled = 0;
    QObject::connect(pad.AstaClient, &WireClient::broadcast, &pad, [&] { ++handled; });
    pad.cbb_id->setCurrentIndex(3);
    pad.UserName->setText(QStringLiteral("Bench"));
    pad.server->setEditText(QStringLiteral("127.0.0.1"));
    pad.btnConnectClick();
    if (!benchWaitFor([&] { return pad.AstaClient->loggedIn(); }, 5000)) {
        std::fprintf(stderr, "no log-in\n");
        return 1;
    }
    std::printf("pad flood: %d broadcasts/s, %d ms before the first input, %d inputs, platform %s\n", rate,
                warmupMs, trials, qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    QElapsedTimer warmup;
    warmup.start();
    benchWaitFor([&] { return warmup.elapsed() >= warmupMs; }, warmupMs + 1000);

    // The contestant's thread: one input at a time, the next once the buzz is in (or 10 s).
    std::vector<std::int64_t> pressedAt(std::size_t(trials), 0);
    std::atomic<bool> done{false};
    const std::int64_t handledBefore = handled;
    const std::int64_t sentBefore = host.sent();
    const std::int64_t floodFrom = FloodingHost::nowNs();
    std::thread contestant([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pause(20, 60);
        for (int i = 0; i < trials; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            const int way = i % 3;
            pressedAt[std::size_t(i)] = FloodingHost::nowNs();
            QMetaObject::invokeMethod(&pad, [&pad, way] { press(pad, way); }, Qt::QueuedConnection);
            const std::int64_t giveUp = FloodingHost::nowNs() + 10'000'000'000;
            while (host.buzzCount() <= std::size_t(i) && FloodingHost::nowNs() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (host.buzzCount() <= std::size_t(i))
                break;
        }
        done = true;
    });
    benchWaitFor([&] { return done.load(); }, trials * 11000);
    contestant.join();
    const double seconds = double(FloodingHost::nowNs() - floodFrom) / 1e9;
    const std::int64_t sentDuring = host.sent() - sentBefore;
    const std::int64_t handledDuring = handled - handledBefore;

    const std::vector<FloodingHost::Buzz> buzzes = host.buzzes();
    QList<double> all;
    QList<double> byWay[3];
    for (std::size_t i = 0; i < buzzes.size() && i < pressedAt.size(); ++i) {
        const double ms = double(buzzes[i].arrivalNs - pressedAt[i]) / 1e6;
        all.append(ms);
        byWay[i % 3].append(ms);
    }
    std::printf("during the inputs (%.1f s): host sent %.0f broadcasts/s, the pad handled %.0f/s\n", seconds,
                double(sentDuring) / seconds, double(handledDuring) / seconds);
    std::printf("input queued -> buzz frame at the host, %lld of %d inputs answered:\n", qlonglong(buzzes.size()),
                trials);
    printStats("all", all);
    for (int way = 0; way < 3; ++way)
        printStats(kWays[way], byWay[way]);

    // The flood stops: the pad catches up, and the message area holds the newest lines.
    host.holdFire();
    benchWaitFor([&] { return host.sent() == host.due(); }, 60000);
    const QString last = QStringLiteral("9,Flood %1").arg(host.due() - 1);
    QElapsedTimer catchUp;
    catchUp.start();
    const bool caughtUp =
        benchWaitFor([&] { return pad.Memo1->document()->lastBlock().text() == last; }, 120000);
    std::printf("after the flood (%lld broadcasts): caught up %s in %lld ms, message area %d lines\n",
                qlonglong(host.due()), caughtUp ? "yes" : "NO", qlonglong(catchUp.elapsed()),
                pad.Memo1->blockCount());
    host.stop();
    return buzzes.size() == std::size_t(trials) && caughtUp ? 0 : 1;
}
