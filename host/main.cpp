#include "Dialogs.h"
#include "ErrorReporting.h"
#include "GuardedApplication.h"
#include "ProgramCommandLine.h"
#include "QtTranslations.h"
#include "SingleInstance.h"
#include "StartupTrace.h"
#include "Tfrmmain.h"

#include <QLockFile>
#include <QThread>

int main(int argc, char *argv[])
{
    // The single-instance guard's own words (-INSTALL, /UNINSTALL) are not the parser's.
    ProgramCommandLine commandLine(
        ProgramCommandLine::host([](const QString &argument) { return SingleInstance::guardSkipped({argument}); }));
    // --help and --version answer before a display is needed.
    if (const auto status = commandLine.answer(ProgramCommandLine::arguments(argc, argv), false))
        return *status;

    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(ProgramCommandLine::version());
    if (const auto status = commandLine.answer(app.arguments(), true))
        return *status;
    installChineseQtTexts();
    // The desktop entry the window belongs to (its icon and name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("rushhost"));

    setProgramErrorHandler([](const QString &message) {
        Dialogs::current().message(nullptr, message, QString(), Dialogs::Icon::None, Dialogs::Ok);
    });

    std::unique_ptr<QLockFile> instanceLock;
    if (!SingleInstance::guardSkipped(app.arguments().mid(1))) {
        instanceLock = SingleInstance::acquire(SingleInstance::lockPath(QCoreApplication::applicationFilePath()));
        if (!instanceLock) {
            Dialogs::current().message(nullptr, QStringLiteral("The Service is already running"),
                                       QStringLiteral("AstaServiceShell"), Dialogs::Icon::Critical, Dialogs::Ok);
            return 1;
        }
    }

    // Started from the desktop entry: Rush.ini and the record live in a folder of the user's own,
    // made the current folder before anything reads it.
    if (commandLine.useUserFolder) {
        QString error;
        if (!ProgramCommandLine::enterUserFolder(&error)) {
            Dialogs::current().message(nullptr, error, QString(), Dialogs::Icon::Critical, Dialogs::Ok);
            return 1;
        }
    }

    Tfrmmain frmmain;
    if (commandLine.port)
        frmmain.setServicePort(commandLine.port);
    // From here on an error message belongs to the main window.
    setProgramErrorHandler([&frmmain](const QString &message) {
        // An error on the network thread is shown by the window's thread.
        const auto show = [&frmmain, message] {
            Dialogs::current().message(&frmmain, message, QString(), Dialogs::Icon::None, Dialogs::Ok);
        };
        if (QThread::currentThread() == frmmain.thread())
            show();
        else
            QMetaObject::invokeMethod(&frmmain, show, Qt::QueuedConnection);
    });
    traceFirstPaint(&frmmain);
    frmmain.showFullScreen();
    // The service starts once the window is on the screen.
    afterFirstPaint(&frmmain, [&frmmain] { frmmain.InitServiceForm(); });
    return app.exec();
}
