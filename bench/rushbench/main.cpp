/*
 * Starts rushbench. It picks one benchmark role from the command line and runs it inside a
 * QCoreApplication subclass that times every event delivery. --help anywhere wins first.
 * --pad-flood as the first argument runs before any application object exists and gets the raw
 * argc and argv. Otherwise fixed role names are tried, then the versus options anywhere in the
 * arguments, and the driver is the fallback. TimedApplication keeps the slowest delivery and its
 * description in static members, which benchLongestEvent reads and resets.
 */
#include "BenchRoles.h"

#include "Clock.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <ctime>

static std::int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Event delivery timed, so that the host can tell which single event held its loop longest.
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    // Wraps every event delivery in the process so the slowest one can be named.
    bool notify(QObject *receiver, QEvent *event) override
    {
        // What the receiver is, taken before delivery: delivery may delete it.
        const char *className = receiver->metaObject()->className();
        // For socket notifiers the descriptor is kept as well, telling which connection's
        // readiness took the time.
        const auto *notifier = qobject_cast<QSocketNotifier *>(receiver);
        const qintptr descriptor = notifier ? notifier->socket() : -1;
        const int type = event->type();
        // The start is read after gathering the description fields, so their cost stays out of the
        // measured span.
        const std::int64_t start = SteadyClock::instance().counter();
        const std::int64_t cpuStart = threadCpuNs();
        const bool result = QCoreApplication::notify(receiver, event);
        const std::int64_t took = SteadyClock::instance().counter() - start;
        // The text is built only for a new maximum, so most deliveries pay just the clock reads.
        if (took > longest) {
            longest = took;
            // How much of it this thread ran: the rest it waited for a processor.
            longestWhat = QByteArray(className) +
                          (descriptor >= 0 ? " on descriptor " + QByteArray::number(descriptor) : QByteArray()) +
                          " event " + QByteArray::number(type) + ", of it running " +
                          QByteArray::number(double(threadCpuNs() - cpuStart) / 1e6, 'f', 3) + " ms";
        }
        return result;
    }
    static inline std::int64_t longest = 0;
    static inline QByteArray longestWhat;
};

// Returns the longest delivery since the previous call and copies its description into *what,
// which must not be null. Only the duration is reset, so the old text stays until the next
// delivery beats zero.
std::int64_t benchLongestEvent(QByteArray *what)
{
    const std::int64_t value = TimedApplication::longest;
    *what = TimedApplication::longestWhat;
    TimedApplication::longest = 0;
    return value;
}

namespace {

const char kUsage[] =
    "usage: rushbench [--rushes N] [--trials N] [--attack KIND[,KIND...]|all]\n"
    "           the headless host: quiet, search storm and burst phases, ordering trials\n"
    "       rushbench --gui-host|--yardstick [--contestants 10,30,60] [--rushes N] [--delay-ms D]\n"
    "                 [--driver-slice-us US]\n"
    "           the shipped window host (needs DISPLAY and xdotool) or the headless host,\n"
    "           rush for rush against a minimal epoll server; the contestants' driver asks\n"
    "           for a time slice of US microseconds (100; 0 keeps the kernel's default)\n"
    "       rushbench --footprint          first paint and resident memory (needs DISPLAY)\n"
    "       rushbench --send-probe [N]     the machine's own loopback broadcast, no Qt\n"
    "       rushbench --resolution [N]     how finely the steady clock tells times apart\n"
    "       rushbench --pad-flood [--trials N] [--rate R] [--warmup N]   the contestant window\n"
    "See docs/performance.md for what each figure means.\n";

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // Handled before TimedApplication is built, so this role receives argc and argv untouched.
    if (argc > 1 && qstrcmp(argv[1], "--pad-flood") == 0)
        return runBenchPadFlood(argc, argv);
    TimedApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString role = args.value(0);
    if (role == QLatin1String("--role-host"))
        return runBenchHost(args.mid(1));
    if (role == QLatin1String("--role-echo"))
        return runBenchEcho(args.mid(1));
    if (role == QLatin1String("--role-storm"))
        return runBenchStorm(args.mid(1));
    if (role == QLatin1String("--role-ticker"))
        return runBenchTicker(args.mid(1));
    if (role == QLatin1String("--role-epoll"))
        return runBenchEpoll(args.mid(1));
    // Checked after the --role-* names, so a role as first argument takes precedence even when
    // these options appear later.
    if (args.contains(QLatin1String("--yardstick")) || args.contains(QLatin1String("--gui-host")) ||
        args.contains(QLatin1String("--contestants")))
        return runBenchVersus(args);
    if (role == QLatin1String("--send-probe"))
        return runBenchSendProbe(args.mid(1));
    if (role == QLatin1String("--resolution"))
        return runBenchResolution(args.mid(1));
    if (role == QLatin1String("--footprint"))
        return runBenchFootprint(args.mid(1));
    // Anything else, no arguments included, runs the driver with the whole argument list.
    return runBenchDriver(args);
}
