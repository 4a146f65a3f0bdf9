// rushload: fills a rush host with simulated contestants and reports what they saw; with
// --attack it also tries the host with misbehaving connections.
#include "LoadAttack.h"
#include "LoadOptions.h"
#include "LoadRun.h"
#include "ProgramCommandLine.h"
#include "SignalWatcher.h"
#include "WireServer.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <memory>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    LoadOptions options;
    // The default port comes from the environment, and the options can override it.
    switch (options.parse(app.arguments(), WireServer::portFromEnvironment())) {
    case LoadOptions::Outcome::Help:
        out << options.helpText;
        return 0;
    case LoadOptions::Outcome::Version:
        out << "rushload " << ProgramCommandLine::version() << '\n';
        return 0;
    case LoadOptions::Outcome::Error:
        err << "rushload: " << options.error << "\n(rushload --help lists the options)\n";
        // Exit code 2 marks bad options. A run reports 0 or 1 through exitCode().
        return 2;
    case LoadOptions::Outcome::Run:
        break;
    }
    const LoadConfig &c = options.config;

    // An attack of up to a thousand connections needs more descriptors than the usual soft limit.
    rlimit files{};
    // The soft limit is raised to the hard limit only for an attack. A failure of setrlimit is
    // ignored, and the attack then works within the old limit.
    if (c.attack != AttackKind::None && ::getrlimit(RLIMIT_NOFILE, &files) == 0 &&
        files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    std::unique_ptr<LoadRun> run;
    std::unique_ptr<LoadAttack> attack;
    const auto status = [&out](const QString &line) { out << "rushload: " << line << '\n' << Qt::flush; };
    // Both summaries once both parts have ended.
    const auto maybeExit = [&] {
        // Both finished signals lead here. Nothing happens until every part that exists has
        // finished, so the summaries print once, together.
        if ((run && !run->isFinished()) || (attack && !attack->isFinished()))
            return;
        if (run)
            out << run->summary().text();
        if (attack)
            out << attack->summary().text();
        out << Qt::flush;
        // The higher exit code wins, so a 1 from either part makes the whole program exit with 1.
        app.exit(std::max(run ? run->exitCode() : 0, attack ? attack->exitCode() : 0));
    };
    if (!c.seats.isEmpty()) {
        run = std::make_unique<LoadRun>(c);
        run->setLog([&out](const QString &line) { out << line << '\n' << Qt::flush; });
        run->setStatus(status);
        run->setProblems([&err](const QString &line) { err << "rushload: " << line << '\n' << Qt::flush; });
        // The lambda captures run, attack, out and app by reference. They live in main until
        // app.exec() returns, so they outlive every signal.
        QObject::connect(run.get(), &LoadRun::finished, &app, [&] {
            // The attack is there to be seen beside the contestants: it ends with them.
            if (attack && !attack->isFinished())
                attack->stop(QStringLiteral("the contestants' run ended"));
            maybeExit();
        });
    }
    if (c.attack != AttackKind::None) {
        attack = std::make_unique<LoadAttack>(c);
        attack->setStatus(status);
        QObject::connect(attack.get(), &LoadAttack::finished, &app, maybeExit);
    }

    SignalWatcher watcher;
    // The watcher only stops the parts still running. Their finished signals then reach maybeExit,
    // which prints and exits.
    QObject::connect(&watcher, &SignalWatcher::signalled, &app, [&](int number) {
        const QString reason = number == SIGINT ? QStringLiteral("interrupted (SIGINT)")
                                                : QStringLiteral("terminated (SIGTERM)");
        if (run && !run->isFinished())
            run->stop(reason);
        if (attack && !attack->isFinished())
            attack->stop(reason);
    });

    if (run) {
        out << "rushload: " << c.seats.size() << " contestant(s) to " << c.host << ':' << c.port << Qt::endl;
        // Queued, so that start() runs inside app.exec(). app.exit() has no effect while the event
        // loop is not running, so a run that finished at once could not end the program if start()
        // ran now.
        QMetaObject::invokeMethod(run.get(), &LoadRun::start, Qt::QueuedConnection);
    }
    if (attack)
        QMetaObject::invokeMethod(attack.get(), &LoadAttack::start, Qt::QueuedConnection);
    return app.exec();
}
