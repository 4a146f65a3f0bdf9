#pragma once

#include "LoadOptions.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// What an attack saw, put together for the closing report.
struct AttackSummary
{
    // One burst: every connection opened in the same moment, each logging in as soon as it is up.
    struct Round
    {
        int joined = 0; // log-ins sent
        int accepted = 0;
        int refused = 0;
        QList<double> answerMs; // from the start of the round to each answer, ascending
    };

    AttackKind kind = AttackKind::None;
    int count = 0;
    QString endReason;
    qint64 opened = 0;       // connections the host accepted
    qint64 couldNotOpen = 0; // connection attempts that failed (other than the host not listening)
    qint64 closedByHost = 0; // connections the host ended
    qint64 openAtEnd = 0;    // connections still up when the attack ended
    QList<double> heldMs;    // how long each connection the host ended had been up, ascending
    qint64 bytesSent = 0;
    qint64 logInsSent = 0;
    qint64 accepted = 0;
    qint64 refused = 0;
    QList<double> answerMs; // from connecting to the log-in answer, ascending
    QList<Round> rounds;    // burst only

    qint64 answered() const { return accepted + refused; }
    // The report, several lines, each ending with a newline.
    QString text() const;
};

// Connections that misbehave towards a host, so that an organiser (and the tests and the
// benchmark) can see that the contestants are still served while they go on. Runs on the event
// loop of the thread it lives in, on raw non-blocking sockets; ends after the run's duration or
// on stop(), and closes every connection it opened.
//   idle       count connections that send nothing; each one the host closes is opened again
//   slow       count connections that send a log-in frame announcing 65536 bytes, one byte
//              every kSlowByteMs; opened again when closed
//   oversized  count connections that each send one frame the host must refuse (sizes over the
//              limit, size 0, an unknown kind, text that is no frame, a full-size log-in of
//              garbage) and are opened again once the host has closed them
//   deaf       count contestants (numbers 60, 59, ...) that log in with a small receive buffer
//              and then never read again
//   burst      count contestants (numbers 60, 59, ... and again) connecting in one loop and each
//              logging in once connected; after every answer, or after kRoundLimitMs, they
//              stay kRoundRestMs and close, and the next round begins
class LoadAttack : public QObject
{
    Q_OBJECT
public:
    using LineSink = std::function<void(const QString &line)>;

    static constexpr int kSlowByteMs = 250;
    // A connection the host closed is opened again after this pause: a steady pressure, not a
    // loop as fast as the processor allows.
    static constexpr int kReopenPauseMs = 250;
    static constexpr int kDeafReceiveBuffer = 1024;
    static constexpr int kRoundLimitMs = 15000;
    static constexpr int kRoundRestMs = 1000;

    // Uses host, port, attack, attackCount and durationS of config.
    explicit LoadAttack(const LoadConfig &config, QObject *parent = nullptr);
    ~LoadAttack() override;

    // Milestones of the attack.
    void setStatus(LineSink sink) { m_status = std::move(sink); }

    void start();
    // Ends the attack now; reason goes into the report.
    void stop(const QString &reason);

    bool isFinished() const { return m_finished; }
    AttackSummary summary() const;
    // 0 unless the host could not be reached at all.
    int exitCode() const { return m_unreachable ? 1 : 0; }

signals:
    void finished();

private:
    struct Link;

    void open(Link &link);
    void onConnected(Link &link);
    void onReadable(Link &link);
    void onWritable(Link &link);
    void sendPending(Link &link);
    void closedByHost(Link &link);
    void closeLink(Link &link);
    void scheduleReopen(Link &link);
    void slowTick();
    void deafCheck();
    void startRound();
    void checkRound();
    void roundTimeout();
    void finish(const QString &reason);
    QByteArray loginFor(int index) const;
    QByteArray oversizedFrame(int variant) const;
    qint64 now() const { return m_clock.nsecsElapsed(); }

    LoadConfig m_config;
    QElapsedTimer m_clock;
    std::vector<std::unique_ptr<Link>> m_links;
    LineSink m_status;
    QTimer m_durationTimer;
    QTimer m_paceTimer;  // slow: the next byte; deaf: looks for connections the host ended
    QTimer m_roundTimer; // burst: the end of a round, then the next one
    AttackSummary m_summary;
    enum class Round { Closed, Open, Resting };
    Round m_round = Round::Closed;
    qint64 m_roundStartNs = 0;
    bool m_started = false;
    bool m_finishing = false;
    bool m_finished = false;
    bool m_unreachable = false;
    bool m_everConnected = false;
};
