#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the event loop: the handler only writes the
// signal number into a pipe, which a socket notifier reads. One instance at a time; the previous
// handlers come back when it is destroyed.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

    // False when the pipe or the handlers could not be set up.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void signalled(int signalNumber);

private:
    static void handler(int signalNumber);
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_oldInt
    {
    };
    struct sigaction m_oldTerm
    {
    };
};
