#pragma once

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QList>

#include <atomic>
#include <cstdint>
#include <vector>

// The event loop of the network thread: epoll for the sockets, so that a wake-up costs the
// same with sixty contestants as with one; the thread's timers in a list kept by due time; an
// eventfd for work posted from other threads.
class EpollDispatcher final : public QAbstractEventDispatcher
{
    Q_OBJECT
public:
    explicit EpollDispatcher(QObject *parent = nullptr);
    ~EpollDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        QSocketNotifier *exception = nullptr;
    };
    struct Timer
    {
        int id = 0;
        qint64 interval = 0; // ms
        Qt::TimerType type = Qt::CoarseTimer;
        QObject *object = nullptr;
        std::int64_t due = 0; // steady clock, ns
    };

    void updateWatch(int fd);
    // Milliseconds until the next timer is due, -1 without timers.
    int msToNextTimer() const;
    bool fireTimers();

    int m_epoll = -1;
    int m_wake = -1; // eventfd
    QHash<int, Watch> m_watches;
    std::vector<Timer> m_timers;
    std::atomic<bool> m_interrupted{false}; // set from any thread (QThread::exit)
};
