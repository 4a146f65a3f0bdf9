#include "BenchRoles.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString role = args.value(0);
    if (role == QLatin1String("--role-host"))
        return runBenchHost(args.mid(1));
    if (role == QLatin1String("--role-echo"))
        return runBenchEcho(args.mid(1));
    if (role == QLatin1String("--role-storm"))
        return runBenchStorm(args.mid(1));
    return runBenchDriver(args);
}
