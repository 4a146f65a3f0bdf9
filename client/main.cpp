#include "GuardedApplication.h"
#include "TfrmClient.h"

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    TfrmClient window(TfrmClient::Options{});
    window.show();
    return app.exec();
}
