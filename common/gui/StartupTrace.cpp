#include "StartupTrace.h"

#include "Clock.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Watches every paint of the application for the first one inside the window (its children may
// cover the window itself) and calls back once, as that paint begins.
class FirstPaintFilter : public QObject
{
public:
    FirstPaintFilter(QWidget *window, std::function<void()> painted)
        : QObject(window), m_window(window), m_painted(std::move(painted))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() || !m_window)
            return false;
        if (static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        qApp->removeEventFilter(this);
        m_painted();
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_painted;
};

} // namespace

void traceFirstPaint(QWidget *window)
{
    if (!qEnvironmentVariableIsSet("RUSH_TRACE_STARTUP"))
        return;
    qApp->installEventFilter(new FirstPaintFilter(window, [] {
        std::fprintf(stderr, "first-paint %lld\n", static_cast<long long>(SteadyClock::instance().counter()));
        std::fflush(stderr);
    }));
}

void afterFirstPaint(QWidget *window, std::function<void()> then, std::chrono::milliseconds fallback)
{
    struct Pending
    {
        std::function<void()> then;
        QPointer<FirstPaintFilter> filter;
    };
    auto pending = std::make_shared<Pending>();
    pending->then = std::move(then);
    const auto runOnce = [pending] {
        // Whichever way the work comes to run, the paints need no more watching.
        if (pending->filter) {
            qApp->removeEventFilter(pending->filter);
            pending->filter->deleteLater();
        }
        if (const std::function<void()> run = std::exchange(pending->then, nullptr))
            run();
    };
    // Queued behind the paint, so that the painted window goes to the window system first.
    pending->filter = new FirstPaintFilter(window, [window, runOnce] { QTimer::singleShot(0, window, runOnce); });
    qApp->installEventFilter(pending->filter);
    QTimer::singleShot(fallback, window, runOnce);
}
