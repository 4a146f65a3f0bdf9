#pragma once

#include "LoadOptions.h"
#include "LoadSummary.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>

class LoadContestant;

// A run of simulated contestants against one host: connects them all, lets each buzz once per
// start and decides when the run is over. The report is summary().
// The starts that the contestants see are numbered for the whole run: a contestant that logs in
// late joins the rush under way at its first start, not the run's first rush.
class LoadRun : public QObject
{
    Q_OBJECT
public:
    using LineSink = std::function<void(const QString &line)>;

    explicit LoadRun(const LoadConfig &config, QObject *parent = nullptr);
    ~LoadRun() override;

    // Every message each contestant receives, one line each (not called with quiet set).
    void setLog(LineSink sink) { m_log = std::move(sink); }
    // Problems the user must see: refusals and failed connections.
    void setProblems(LineSink sink) { m_problems = std::move(sink); }
    // Milestones of the run, printed even with quiet set.
    void setStatus(LineSink sink) { m_status = std::move(sink); }
    // How long each log-in may take. 15 s by default: a host with a short listen queue makes a
    // crowd of simultaneous connections wait for the SYN retries (1, 2, 4, 8 s).
    void setLoginTimeout(int ms) { m_loginTimeoutMs = ms; }

    void start();
    // Ends the run now; reason goes into the report.
    void stop(const QString &reason);

    bool isFinished() const { return m_finished; }
    const QList<LoadContestant *> &contestants() const { return m_contestants; }
    LoadSummary summary() const;
    // 0 when every contestant logged in, 1 otherwise.
    int exitCode() const;

    // A log line: ms since the run began with microsecond digits, user name, what happened.
    static QString logLine(qint64 ns, const QString &userName, const QString &what);

signals:
    void finished();

private:
    // Says once how many logged in, when no contestant is connecting any more.
    void reportLogIns();
    void onRushStarted(const LoadContestant *contestant, int index);
    // The local rush index of a run-wide rush for one contestant, or -1.
    int localIndex(const LoadContestant *contestant, int rush) const;
    void checkDone();
    void finish(const QString &reason);
    int reactionMs(int number);

    LoadConfig m_config;
    QElapsedTimer m_clock;
    QRandomGenerator m_random;
    QList<LoadContestant *> m_contestants;
    LineSink m_log;
    LineSink m_problems;
    LineSink m_status;
    // Run-wide rushes: when each start was first seen, and which of them each contestant saw.
    QList<qint64> m_rushStarts;
    QHash<const LoadContestant *, QList<int>> m_rushOf;
    QTimer m_durationTimer;
    QTimer m_graceTimer;
    int m_loginTimeoutMs = 15000;
    bool m_started = false;
    bool m_logInsReported = false;
    bool m_finishing = false;
    bool m_finished = false;
    QString m_endReason;
};
