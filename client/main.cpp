/*
 * Starts the contestant program. It answers command-line requests such as --help twice: first on
 * the raw arguments before any display exists, then on the application's own arguments. After that
 * it installs Chinese Qt texts and the program names, opens the main window with the settings path
 * and port, and runs the event loop.
 */
#include "GuardedApplication.h"
#include "ProgramCommandLine.h"
#include "QtTranslations.h"
#include "StartupTrace.h"
#include "TfrmClient.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    ProgramCommandLine commandLine(ProgramCommandLine::pad());
    // --help and --version answer before a display is needed.
    if (const auto status = commandLine.answer(ProgramCommandLine::arguments(argc, argv), false))
        return *status;

    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(ProgramCommandLine::version());
    // Second pass, now with a running application. Any status it returns ends the program before a
    // window is made.
    if (const auto status = commandLine.answer(app.arguments(), true))
        return *status;
    installChineseQtTexts();
    QGuiApplication::setApplicationDisplayName(TfrmClient::applicationTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("rushpad"));
    TfrmClient::Options options;
    options.iniPath = TfrmClient::clientIniPath();
    options.port = commandLine.port; // 0: RUSH_PORT or 9009
    // The settings path goes to stderr so the file in use can be found.
    std::fprintf(stderr, "rushpad: settings in %s\n", qPrintable(options.iniPath));
    TfrmClient window(options);
    traceFirstPaint(&window);
    window.show();
    return app.exec();
}
