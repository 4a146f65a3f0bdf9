// rushload: fills a rush host with simulated contestants and reports what they saw.
#include "LoadOptions.h"
#include "LoadRun.h"
#include "SignalWatcher.h"
#include "WireServer.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    LoadOptions options;
    switch (options.parse(app.arguments(), WireServer::portFromEnvironment())) {
    case LoadOptions::Outcome::Help:
        out << options.helpText;
        return 0;
    case LoadOptions::Outcome::Error:
        err << "rushload: " << options.error << "\n(rushload --help lists the options)\n";
        return 2;
    case LoadOptions::Outcome::Run:
        break;
    }

    LoadRun run(options.config);
    run.setLog([&out](const QString &line) { out << line << '\n' << Qt::flush; });
    run.setStatus([&out](const QString &line) { out << "rushload: " << line << '\n' << Qt::flush; });
    run.setProblems([&err](const QString &line) { err << "rushload: " << line << '\n' << Qt::flush; });

    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::signalled, &run, [&run](int number) {
        if (run.isFinished())
            return;
        run.stop(number == SIGINT ? QStringLiteral("interrupted (SIGINT)")
                                  : QStringLiteral("terminated (SIGTERM)"));
    });
    QObject::connect(&run, &LoadRun::finished, &app, [&] {
        out << run.summary().text() << Qt::flush;
        app.exit(run.exitCode());
    });

    const LoadConfig &c = options.config;
    out << "rushload: " << c.seats.size() << " contestant(s) to " << c.host << ':' << c.port << Qt::endl;
    QMetaObject::invokeMethod(&run, &LoadRun::start, Qt::QueuedConnection);
    return app.exec();
}
