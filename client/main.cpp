#include "GuardedApplication.h"
#include "QtTranslations.h"
#include "StartupTrace.h"
#include "TfrmClient.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    installChineseQtTexts();
    QGuiApplication::setApplicationDisplayName(TfrmClient::applicationTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("rushpad"));
    TfrmClient::Options options;
    options.iniPath = TfrmClient::clientIniPath();
    std::fprintf(stderr, "rushpad: settings in %s\n", qPrintable(options.iniPath));
    TfrmClient window(options);
    traceFirstPaint(&window);
    window.show();
    return app.exec();
}
