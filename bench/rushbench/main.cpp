#include "BenchRoles.h"

#include "Clock.h"

#include <QCoreApplication>

#include <cstdio>

// Event delivery timed, so that the host can tell which single event held its loop longest.
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const std::int64_t start = SteadyClock::instance().counter();
        const int type = event->type();
        const bool result = QCoreApplication::notify(receiver, event);
        const std::int64_t took = SteadyClock::instance().counter() - start;
        if (took > longest) {
            longest = took;
            longestWhat = QByteArray(receiver->metaObject()->className()) + " event " + QByteArray::number(type);
        }
        return result;
    }
    static inline std::int64_t longest = 0;
    static inline QByteArray longestWhat;
};

std::int64_t benchLongestEvent(QByteArray *what)
{
    const std::int64_t value = TimedApplication::longest;
    *what = TimedApplication::longestWhat;
    TimedApplication::longest = 0;
    return value;
}

int main(int argc, char *argv[])
{
    TimedApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString role = args.value(0);
    if (role == QLatin1String("--role-host"))
        return runBenchHost(args.mid(1));
    if (role == QLatin1String("--role-echo"))
        return runBenchEcho(args.mid(1));
    if (role == QLatin1String("--role-storm"))
        return runBenchStorm(args.mid(1));
    if (role == QLatin1String("--footprint"))
        return runBenchFootprint(args.mid(1));
    return runBenchDriver(args);
}
