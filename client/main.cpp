#include "GuardedApplication.h"
#include "QtTranslations.h"
#include "StartupTrace.h"
#include "TfrmClient.h"

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    installChineseQtTexts();
    TfrmClient window(TfrmClient::Options{});
    traceFirstPaint(&window);
    window.show();
    return app.exec();
}
