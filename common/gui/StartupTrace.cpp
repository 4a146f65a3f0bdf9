#include "StartupTrace.h"

#include "Clock.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cstdio>

namespace {

// Watches every paint of the application for the first one inside the window: its children
// may cover the window itself.
class FirstPaintFilter : public QObject
{
public:
    explicit FirstPaintFilter(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() || !m_window)
            return false;
        if (static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        qApp->removeEventFilter(this);
        std::fprintf(stderr, "first-paint %lld\n", static_cast<long long>(SteadyClock::instance().counter()));
        std::fflush(stderr);
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void traceFirstPaint(QWidget *window)
{
    if (!qEnvironmentVariableIsSet("RUSH_TRACE_STARTUP"))
        return;
    qApp->installEventFilter(new FirstPaintFilter(window));
}
