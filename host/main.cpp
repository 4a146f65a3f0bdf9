#include "Dialogs.h"
#include "ErrorReporting.h"
#include "GuardedApplication.h"
#include "QtTranslations.h"
#include "SingleInstance.h"
#include "StartupTrace.h"
#include "Tfrmmain.h"

#include <QLockFile>
#include <QThread>

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    installChineseQtTexts();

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

    Tfrmmain frmmain;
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
    frmmain.InitServiceForm();
    return app.exec();
}
