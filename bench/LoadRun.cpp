/*
 * Drives one load run: start() creates a LoadContestant for every configured seat, all sharing one
 * elapsed clock, opens them at once or spaced by the ramp, and listens to their signals. Starts
 * reported by each contestant are merged into run-wide rush numbers in m_rushStarts. m_rushOf maps
 * each contestant's own rush list onto those numbers, so the summary can line up every
 * contestant's buzz for the same start. checkDone() and the duration and grace timers all end the
 * run through finish(), which takes effect once, closes the contestants on a queued call and then
 * emits finished.
 */
#include "LoadRun.h"

#include "LoadContestant.h"

#include <algorithm>
#include <cmath>

namespace {

// After the last counted start, how long the time lines may take beyond the slowest reaction.
constexpr int kGraceMs = 3000;
// One broadcast reaches every contestant within this time; a start seen later by a contestant
// that has not seen the current one yet belongs to a new rush.
constexpr qint64 kSameStartNs = 1'000'000'000;

} // namespace

LoadRun::LoadRun(const LoadConfig &config, QObject *parent) : QObject(parent), m_config(config)
{
    // A given seed makes reactionMs() draw the same sequence on every run; otherwise each run
    // differs.
    if (m_config.seed)
        m_random.seed(*m_config.seed);
    else
        m_random = QRandomGenerator::securelySeeded();
    m_durationTimer.setSingleShot(true);
    m_graceTimer.setSingleShot(true);
    connect(&m_durationTimer, &QTimer::timeout, this,
            [this] { finish(QStringLiteral("%1 s passed").arg(m_config.durationS)); });
    connect(&m_graceTimer, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("%1 rush(es) done; some time lines never came").arg(m_config.rushes));
    });
}

// Disconnecting from this first keeps close() from calling back into checkDone() or the logging
// lambdas of a LoadRun being destroyed.
LoadRun::~LoadRun()
{
    for (LoadContestant *c : std::as_const(m_contestants)) {
        c->disconnect(this);
        c->close();
    }
    qDeleteAll(m_contestants);
}

QString LoadRun::logLine(qint64 ns, const QString &userName, const QString &what)
{
    // Nanoseconds become milliseconds with three decimals, right-aligned to 12 characters; 1234567
    // ns prints as "1.235".
    return QStringLiteral("%1 ms  %2  %3")
        .arg(QString::number(static_cast<double>(ns) / 1e6, 'f', 3), 12)
        .arg(userName, what);
}

int LoadRun::reactionMs(int number)
{
    const auto exact = m_config.offsetsMs.constFind(number);
    if (exact != m_config.offsetsMs.cend())
        return *exact;
    // bounded() excludes its upper end, hence the +1: a 100-800 range yields 100 to 800 inclusive,
    // and 250-250 always yields 250.
    return static_cast<int>(m_random.bounded(m_config.reactionMinMs, m_config.reactionMaxMs + 1));
}

void LoadRun::start()
{
    if (m_started)
        return;
    // The clock starts before any contestant exists, so every timestamp they report is measured
    // from this moment.
    m_started = true;
    m_clock.start();
    for (const LoadSeat &seat : std::as_const(m_config.seats)) {
        auto *c = new LoadContestant(seat, m_clock);
        c->setLoginTimeout(m_loginTimeoutMs);
        // Seconds to milliseconds, rounded: --retry 2.5 gives 2500.
        c->setRetryWindow(static_cast<int>(std::lround(m_config.retryS * 1000)));
        const int number = seat.number;
        // Called by the contestant at each start, so each buzz gets a fresh draw unless its number
        // has an --offset.
        c->setReaction([this, number] { return reactionMs(number); });
        const QString userName = seat.userName();
        connect(c, &LoadContestant::event, this, [this, userName](qint64 ns, const QString &what) {
            if (!m_config.quiet && m_log)
                m_log(logLine(ns, userName, what));
        });
        connect(c, &LoadContestant::failed, this, [this, userName](const QString &why) {
            if (m_problems)
                m_problems(userName + QStringLiteral(": ") + why);
            reportLogIns();
            checkDone();
        });
        connect(c, &LoadContestant::loggedIn, this, &LoadRun::reportLogIns);
        connect(c, &LoadContestant::closed, this, &LoadRun::checkDone);
        connect(c, &LoadContestant::rushStarted, this, [this, c](int index) { onRushStarted(c, index); });
        connect(c, &LoadContestant::rushSettled, this, &LoadRun::checkDone);
        m_contestants.append(c);
    }
    if (m_config.durationS > 0)
        m_durationTimer.start(static_cast<int>(std::lround(m_config.durationS * 1000)));
    for (qsizetype i = 0; i < m_contestants.size(); ++i) {
        LoadContestant *c = m_contestants[i];
        if (m_config.rampMs == 0 || i == 0) {
            c->open(m_config.host, m_config.port);
            continue;
        }
        // Contestant i opens at i times the ramp: with --ramp 50 the fourth one opens after 150
        // ms. Giving c as context drops the call if c is deleted, and m_finishing skips opens
        // after the run has ended.
        QTimer::singleShot(static_cast<int>(i) * m_config.rampMs, c, [this, c] {
            if (!m_finishing)
                c->open(m_config.host, m_config.port);
        });
    }
    // With no seats, as in an attack run alone, this finds no live contestant and ends the run at
    // once.
    checkDone();
}

void LoadRun::stop(const QString &reason)
{
    // Goes through finish(), so a stop after the run has already ended keeps the first reason.
    finish(reason);
}

void LoadRun::reportLogIns()
{
    if (m_logInsReported || m_finishing)
        return;
    int loggedIn = 0;
    for (const LoadContestant *c : std::as_const(m_contestants)) {
        // Waits until every contestant has either logged in or given up, so the line is printed
        // once with the final count.
        if (c->state() == LoadContestant::State::Connecting || c->state() == LoadContestant::State::Idle)
            return;
        if (c->loggedInNs() >= 0)
            ++loggedIn;
    }
    m_logInsReported = true;
    if (m_status) {
        m_status(QStringLiteral("%1 of %2 contestants logged in after %3 ms")
                     .arg(loggedIn)
                     .arg(m_contestants.size())
                     .arg(QString::number(static_cast<double>(m_clock.nsecsElapsed()) / 1e6, 'f', 3)));
    }
}

void LoadRun::onRushStarted(const LoadContestant *contestant, int index)
{
    // index is the contestant's own rush index; startNs is when it saw that start on the shared
    // clock.
    const qint64 at = contestant->rushes()[index].startNs;
    QList<int> &seen = m_rushOf[contestant];
    const int current = static_cast<int>(m_rushStarts.size()) - 1;
    // A start joins the current rush only if this contestant has not already been counted in it
    // and it arrived within one second of that rush's first start. Example: A starts rush 0 at
    // 5.000 s and B sees a start at 5.002 s, which is rush 0; A's next start at 12 s opens rush 1.
    const bool sameStart = current >= 0 && (seen.isEmpty() || seen.last() != current) &&
                           at - m_rushStarts[current] <= kSameStartNs;
    if (!sameStart)
        m_rushStarts.append(at);
    const int rush = static_cast<int>(m_rushStarts.size()) - 1;
    seen.append(rush);
    // Only the start that opens the last counted rush arms the grace timer: with reaction 100-800
    // and --offset 7=1200, it fires after 1200 + 3000 = 4200 ms.
    if (!sameStart && m_config.rushes > 0 && rush + 1 == m_config.rushes) {
        int slowest = m_config.reactionMaxMs;
        for (int ms : std::as_const(m_config.offsetsMs))
            slowest = std::max(slowest, ms);
        m_graceTimer.start(slowest + kGraceMs);
    }
}

int LoadRun::localIndex(const LoadContestant *contestant, int rush) const
{
    const auto it = m_rushOf.constFind(contestant);
    // The inverse of m_rushOf: the contestant's own index for a run-wide rush, or -1 if it never
    // saw that start.
    return it == m_rushOf.cend() ? -1 : static_cast<int>(it->indexOf(rush));
}

// The run is over when no contestant is connected any more, or when the last counted rush has
// the time of every contestant that was logged in when it started.
void LoadRun::checkDone()
{
    if (m_finishing || !m_started)
        return;
    const int last = m_config.rushes - 1;
    bool anyLive = false;
    // rushesDone begins true only once the last counted rush has started; each live, logged-in
    // contestant can then veto it.
    bool rushesDone = m_config.rushes > 0 && m_rushStarts.size() > last;
    for (const LoadContestant *c : std::as_const(m_contestants)) {
        if (c->finished())
            continue;
        anyLive = true;
        if (!rushesDone || c->state() != LoadContestant::State::LoggedIn)
            continue;
        const int index = localIndex(c, last);
        if (index < 0) {
            // A contestant that logged in after the last rush started is not waited for; one that
            // was in before it still owes a start.
            if (c->loggedInNs() <= m_rushStarts[last])
                rushesDone = false; // its start is still on the way
        } else if (!c->rushes()[index].settled()) {
            rushesDone = false;
        }
    }
    if (!anyLive) {
        // Any contestant that ended in Closed selects the first reason; if none did, the second
        // one is used.
        const bool anyLoggedIn =
            std::any_of(m_contestants.cbegin(), m_contestants.cend(),
                        [](const LoadContestant *c) { return c->state() == LoadContestant::State::Closed; });
        finish(anyLoggedIn ? QStringLiteral("the host closed every connection")
                           : QStringLiteral("no contestant could log in"));
    } else if (rushesDone) {
        finish(QStringLiteral("%1 rush(es) done").arg(m_config.rushes));
    }
}

void LoadRun::finish(const QString &reason)
{
    if (m_finishing)
        return;
    // Set before the queued call runs, so checkDone(), reportLogIns() and ramped opens already
    // stop acting.
    m_finishing = true;
    m_endReason = reason;
    m_durationTimer.stop();
    m_graceTimer.stop();
    // Closing happens outside the wire client's own signal, which may have brought us here.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (LoadContestant *c : std::as_const(m_contestants))
                c->close();
            m_finished = true;
            emit finished();
        },
        Qt::QueuedConnection);
}

LoadSummary LoadRun::summary() const
{
    LoadSummary out;
    // Asked before the run ends, the reason reads "still running" while the rest reflects the
    // state so far.
    out.endReason = m_finishing ? m_endReason : QStringLiteral("still running");
    // Sorts a copy by seat number, so the report is in seat order while m_contestants keeps its
    // opening order.
    QList<const LoadContestant *> seated(m_contestants.cbegin(), m_contestants.cend());
    std::sort(seated.begin(), seated.end(), [](const LoadContestant *a, const LoadContestant *b) {
        return a->seat().number < b->seat().number;
    });
    for (const LoadContestant *c : seated) {
        if (c->state() == LoadContestant::State::Refused || c->state() == LoadContestant::State::Failed)
            out.notLoggedIn.append(c->userName() + QStringLiteral(": ") + c->failure());
        if (c->loggedInNs() >= 0) {
            out.loggedIn.append(c->userName());
            out.loginMs.append(static_cast<double>(c->loggedInNs()) / 1e6);
        }
    }
    for (int rushNumber = 0; rushNumber < m_rushStarts.size(); ++rushNumber) {
        LoadSummary::Rush rush;
        for (const LoadContestant *c : seated) {
            const int index = localIndex(c, rushNumber);
            if (index < 0) {
                // A contestant with no record for this rush is listed as missed only if it had
                // logged in at some point.
                if (c->loggedInNs() >= 0)
                    rush.missed.append(c->userName());
                continue;
            }
            const LoadContestant::RushRecord &r = c->rushes()[index];
            // The winner comes from the first contestant in seat order whose record names one.
            if (rush.winner.isEmpty())
                rush.winner = r.winner;
            // The rush counts as cancelled if any record was interrupted before the host sent its
            // text.
            rush.cancelled = rush.cancelled || (r.interrupted && r.hostText.isEmpty());
            LoadSummary::Buzz buzz;
            buzz.userName = c->userName();
            if (r.buzzNs >= 0)
                buzz.waitedMs = static_cast<double>(r.buzzNs - r.startNs) / 1e6;
            buzz.hostText = r.hostText;
            buzz.hostMs = LoadStats::elapsedTextMs(r.hostText);
            rush.buzzes.append(buzz);
        }
        out.rushes.append(rush);
    }
    return out;
}

int LoadRun::exitCode() const
{
    // Any refused or failed contestant makes the exit code 1, whatever the end reason was.
    for (const LoadContestant *c : m_contestants) {
        if (c->state() == LoadContestant::State::Refused || c->state() == LoadContestant::State::Failed)
            return 1;
    }
    return 0;
}
