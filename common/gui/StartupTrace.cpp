#include "StartupTrace.h"

#include "Clock.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>

namespace {

class FirstPaintFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            std::fprintf(stderr, "first-paint %lld\n", static_cast<long long>(SteadyClock::instance().counter()));
            std::fflush(stderr);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void traceFirstPaint(QWidget *window)
{
    if (!qEnvironmentVariableIsSet("RUSH_TRACE_STARTUP"))
        return;
    window->installEventFilter(new FirstPaintFilter(window));
}
