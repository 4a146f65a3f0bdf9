// The network thread's event loop: sockets, timers and work posted from other threads, on a
// thread of its own as the host runs it.

#include "EpollDispatcher.h"
#include "HandOver.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A thread running an EpollDispatcher; run() executes on it and waits.
class LoopThread
{
public:
    LoopThread()
    {
        m_thread.setEventDispatcher(new EpollDispatcher);
        m_runner.moveToThread(&m_thread);
        // The thread's last act, under a lock this thread takes after the join: ThreadSanitizer
        // cannot see QThread::wait() (Qt is not built with it) and would take the next test's
        // objects, made where these were, for memory the thread still touches.
        QObject::connect(&m_thread, &QThread::finished, &m_thread, [this] { const std::lock_guard<std::mutex> ended(m_ended); },
                         Qt::DirectConnection);
        m_thread.start();
    }
    ~LoopThread()
    {
        run([this] { m_runner.moveToThread(QCoreApplication::instance()->thread()); });
        m_thread.quit();
        m_thread.wait();
        const std::lock_guard<std::mutex> ended(m_ended);
    }
    void run(const std::function<void()> &f) { m_runner.pushAndWait(f); }
    void post(const std::function<void()> &f) { m_runner.push(f); }

private:
    std::mutex m_ended;
    QThread m_thread;
    HandOver m_runner;
};

bool waitFor(const std::atomic<int> &value, int atLeast)
{
    QElapsedTimer clock;
    clock.start();
    while (value.load() < atLeast && clock.elapsed() < 5000)
        QThread::msleep(1);
    return value.load() >= atLeast;
}

} // namespace

class TestEpollDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void readAndWriteNotifiers();
    void notifierRemovedByAnotherOnesHandler();
    void timers();
    void postedWorkWakesTheLoop();
};

void TestEpollDispatcher::readAndWriteNotifiers()
{
    int pair[2];
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) == 0);
    LoopThread loop;
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
    loop.run([&] {
        read = new QSocketNotifier(pair[0], QSocketNotifier::Read);
        write = new QSocketNotifier(pair[0], QSocketNotifier::Write);
        QObject::connect(read, &QSocketNotifier::activated, [&] {
            char buffer[16];
            while (::read(pair[0], buffer, sizeof buffer) > 0) {
            }
            ++reads;
        });
        // Writable at once; switched off after the first call, as the server does.
        QObject::connect(write, &QSocketNotifier::activated, [&] {
            ++writes;
            write->setEnabled(false);
        });
    });
    QVERIFY(waitFor(writes, 1));
    QCOMPARE(reads.load(), 0);
    QVERIFY(::write(pair[1], "x", 1) == 1);
    QVERIFY(waitFor(reads, 1));
    // A disabled notifier stays quiet; enabled again, it is heard again.
    loop.run([&] { read->setEnabled(false); });
    QVERIFY(::write(pair[1], "y", 1) == 1);
    QThread::msleep(50);
    QCOMPARE(reads.load(), 1);
    loop.run([&] { read->setEnabled(true); });
    QVERIFY(waitFor(reads, 2));
    QCOMPARE(writes.load(), 1);
    loop.run([&] {
        delete read;
        delete write;
    });
    ::close(pair[0]);
    ::close(pair[1]);
}

void TestEpollDispatcher::notifierRemovedByAnotherOnesHandler()
{
    int a[2];
    int b[2];
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, a) == 0);
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, b) == 0);
    // Both readable in the same wake-up: whichever is handled first deletes the other.
    QVERIFY(::write(a[1], "x", 1) == 1);
    QVERIFY(::write(b[1], "x", 1) == 1);
    LoopThread loop;
    std::atomic<int> handled{0};
    loop.run([&] {
        auto *first = new QSocketNotifier(a[0], QSocketNotifier::Read);
        auto *second = new QSocketNotifier(b[0], QSocketNotifier::Read);
        QObject::connect(first, &QSocketNotifier::activated, [&, second, first] {
            ++handled;
            delete second;
            first->setEnabled(false);
        });
        QObject::connect(second, &QSocketNotifier::activated, [&, first, second] {
            ++handled;
            delete first;
            second->setEnabled(false);
        });
    });
    QVERIFY(waitFor(handled, 1));
    QThread::msleep(50);
    QCOMPARE(handled.load(), 1);
    for (int fd : {a[0], a[1], b[0], b[1]})
        ::close(fd);
}

void TestEpollDispatcher::timers()
{
    LoopThread loop;
    std::atomic<int> zero{0};
    std::atomic<int> ticks{0};
    std::atomic<int> single{0};
    QTimer *repeating = nullptr;
    QElapsedTimer clock;
    qint64 singleAt = 0;
    loop.run([&] {
        QTimer::singleShot(0, [&] { ++zero; });
        repeating = new QTimer;
        repeating->setInterval(10);
        QObject::connect(repeating, &QTimer::timeout, [&] { ++ticks; });
        repeating->start();
        clock.start();
        QTimer::singleShot(60, Qt::PreciseTimer, [&] {
            singleAt = clock.elapsed();
            ++single;
        });
    });
    QVERIFY(waitFor(zero, 1));
    QVERIFY(waitFor(single, 1));
    QVERIFY2(singleAt >= 60, qPrintable(QString::number(singleAt)));
    QVERIFY(waitFor(ticks, 5));
    loop.run([&] { delete repeating; });
    const int after = ticks.load();
    QThread::msleep(50);
    QCOMPARE(ticks.load(), after); // a deleted timer fires no more
    QCOMPARE(zero.load(), 1);
    QCOMPARE(single.load(), 1);
}

void TestEpollDispatcher::postedWorkWakesTheLoop()
{
    LoopThread loop;
    std::atomic<int> done{0};
    // Nothing else for the loop to do: only the posted work can wake it.
    for (int i = 0; i < 100; ++i)
        loop.post([&] { ++done; });
    QVERIFY(waitFor(done, 100));
    QThread::msleep(20);
    loop.post([&] { ++done; });
    QVERIFY(waitFor(done, 101));
}

QTEST_GUILESS_MAIN(TestEpollDispatcher)
#include "tst_epolldispatcher.moc"
