#pragma once

#include "LoadOptions.h"
#include "WireClient.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// One simulated contestant: logs in over its own connection and, after every start ("0"),
// buzzes once after its reaction time. Keeps what happened in each rush for the report.
class LoadContestant : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Connecting, LoggedIn, Refused, Failed, Closed };

    // What this contestant saw of one rush, times in ns since the run began.
    struct RushRecord
    {
        qint64 startNs = -1;
        qint64 buzzNs = -1;       // -1 until the buzz has been sent
        QString winner;           // the "1:" payload
        QString hostText;         // the elapsed-time text of this contestant's own time line
        bool interrupted = false; // cancelled, prepared again or disconnected before its time line
        bool settled() const { return !hostText.isEmpty() || interrupted; }
    };

    // runClock: the run's clock, started before any contestant opens.
    LoadContestant(const LoadSeat &seat, const QElapsedTimer &runClock, QObject *parent = nullptr);

    // The reaction time of each rush, in ms; called at every start.
    void setReaction(std::function<int()> drawMs) { m_drawMs = std::move(drawMs); }
    // How long a log-in may take from the first connection attempt.
    void setLoginTimeout(int ms) { m_loginTimeoutMs = ms; }
    // How long a connection that fails may be tried again (0: one attempt).
    void setRetryWindow(int ms) { m_retryWindowMs = ms; }

    // Starts connecting; false when the address is unusable (failed() has been raised).
    bool open(const QString &host, quint16 port);
    // Drops the connection and any pending buzz. A contestant still logging in is then failed,
    // without raising failed().
    void close();

    const LoadSeat &seat() const { return m_seat; }
    QString userName() const { return m_seat.userName(); }
    State state() const { return m_state; }
    bool finished() const
    {
        return m_state == State::Refused || m_state == State::Failed || m_state == State::Closed;
    }
    QString failure() const { return m_failure; }
    const QList<RushRecord> &rushes() const { return m_rushes; }
    // When the host accepted the log-in, in ns since the run began; -1 before that.
    qint64 loggedInNs() const { return m_loggedInNs; }

signals:
    // A line for the log: what arrived or what was done.
    void event(qint64 ns, const QString &what);
    void loggedIn();
    // The host refused the log-in, or the connection could not be made; why says which.
    void failed(const QString &why);
    void closed();
    void rushStarted(int index);
    void buzzed(int index);
    // The rush at index has this contestant's time, or has been cut short.
    void rushSettled(int index);

private:
    void attempt();
    void checkAttempt();
    void attemptFailed(const QString &why);
    void onLoginVerdict(bool accepted);
    void onBroadcast(const QString &text);
    void onCodedMessage(qint32 msgId, const QString &text);
    void onDisconnected();
    void buzz();
    void interruptCurrent();
    void fail(State state, const QString &why);
    qint64 now() const { return m_clock.nsecsElapsed(); }

    LoadSeat m_seat;
    const QElapsedTimer &m_clock;
    std::unique_ptr<WireClient> m_client; // a fresh one for every connection attempt
    QTimer m_buzzTimer;
    QTimer m_attemptTimer;
    std::function<int()> m_drawMs;
    QString m_host;
    quint16 m_port = 0;
    int m_loginTimeoutMs = 15000;
    int m_retryWindowMs = 0;
    qint64 m_openedNs = 0;
    qint64 m_attemptNs = 0;
    qint64 m_loggedInNs = -1;
    bool m_attemptConnected = false;
    State m_state = State::Idle;
    QString m_failure;
    QList<RushRecord> m_rushes;
};
