#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// Hands work to the thread this object lives on in a way that a checker such as ThreadSanitizer
// can follow: the work waits in a queue under a std::mutex, and the receiving thread is woken by
// a queued call that carries nothing.
class HandOver final : public QObject
{
    Q_OBJECT
public:
    void push(std::function<void()> task)
    {
        bool wake = false;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            wake = m_tasks.empty();
            m_tasks.push_back(std::move(task));
        }
        if (wake)
            QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }

    // Hands f over and waits until it has run on this object's thread. Never call it from that
    // thread.
    void pushAndWait(const std::function<void()> &f)
    {
        std::mutex doneLock;
        std::condition_variable doneChanged;
        bool done = false;
        push([&] {
            f();
            const std::lock_guard<std::mutex> guard(doneLock);
            done = true;
            doneChanged.notify_one();
        });
        std::unique_lock<std::mutex> guard(doneLock);
        doneChanged.wait(guard, [&done] { return done; });
    }

    // Runs what is waiting, in the order it was handed over. One task is taken at a time, so
    // that a task that enters an event loop of its own (a dialog) leaves the rest in order for
    // the drain that loop runs.
    Q_INVOKABLE void drain()
    {
        for (;;) {
            std::function<void()> task;
            {
                const std::lock_guard<std::mutex> guard(m_lock);
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_tasks;
};
