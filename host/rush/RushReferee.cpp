/*
 * Runs a buzz-in rush over seats 1 to 60: log-ins are admitted and seated, then prepare, start,
 * buzz, tick and judge move the rush between the RushStateCode states. Every effect leaves as a
 * RushOutcome through the sink, in the order the host must apply it, and the rush's history goes
 * to the record sink as RushRecordEvents between a Began and an Ended. Settings are read at each
 * use, so a changed rule applies from the next command. Per-question state (rejected seats, team
 * buzzers, lockouts, the answer clock) lives beside the seats and is reset by newQuestion.
 */
#include "RushReferee.h"

#include "StampedReceive.h"

#include "ElapsedTime.h"
#include "Helpers.h"
#include "TextCodec.h"
#include "TitleText.h"
#include "UserNameRule.h"

#include <algorithm>

namespace {

// The longest user name admitted, in GB18030 bytes: every message about the contestant
// carries it whole.
constexpr qsizetype kMaxUserNameBytes = 255;

// 0 for a name without a comma; otherwise what parseContestantNumber makes of the number part, and
// admit refuses a 0.
int numberOf(const QString &userName)
{
    if (!userName.contains(u','))
        return 0;
    return Rush::parseContestantNumber(Rush::numberPart(userName));
}

} // namespace

RushReferee::RushReferee(const RushSettings &settings) : m_settings(settings) {}

// Without a sink outcomes are dropped, but the referee's state still changes.
void RushReferee::emitOutcome(RushOutcome::Kind kind, int seat, int value, const QString &text)
{
    if (m_sink)
        m_sink(RushOutcome{kind, seat, value, text});
}

int RushReferee::admit(const QString &userName) const
{
    // A name that could not travel whole in every message about its contestant, that arrived
    // mangled, or that would change what everyone else sees, is no contestant's name.
    if (userName.contains(QChar::ReplacementCharacter) || TextCodec::gbByteLength(userName) > kMaxUserNameBytes)
        return 0;
    if (Rush::userNameFault(userName) != Rush::NameFault::None)
        return 0;
    const int number = numberOf(userName);
    // A number already seated is refused whatever the name, so one seat never holds two
    // contestants.
    if (number == 0 || m_seats[number].state != SeatState::NotConnected)
        return 0;
    // Whole names are compared after FoldLatinCase, so two names differing only in A to Z case
    // cannot both be seated.
    const QString folded = FoldLatinCase(userName);
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        if (m_seats[k].state != SeatState::NotConnected && FoldLatinCase(m_seats[k].userName) == folded)
            return 0;
    }
    return number;
}

int RushReferee::contestants() const
{
    // Fouled seats count as contestants; only NotConnected seats are left out.
    int n = 0;
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k)
        n += m_seats[k].state != SeatState::NotConnected ? 1 : 0;
    return n;
}

void RushReferee::seatTaken(int number, const QString &userName)
{
    // An occupied seat is overwritten without a check; admit is what refuses a seated number.
    if (!valid(number))
        return;
    // A new contestant starts with an empty result; the others keep theirs.
    m_seats[number] = Seat{SeatState::Connected, userName, QString()};
    emitOutcome(RushOutcome::Kind::Light, number, int(LightColour::Connected));
}

void RushReferee::seatFreed(int number)
{
    // Freeing a seat that is already empty emits nothing, so its light is not repainted.
    if (!valid(number) || m_seats[number].state == SeatState::NotConnected)
        return;
    // Seat{} clears the name, the result and the lockout along with the state.
    m_seats[number] = Seat{};
    emitOutcome(RushOutcome::Kind::Light, number, int(LightColour::Disconnected));
}

void RushReferee::allSeatsFreed()
{
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k)
        m_seats[k] = Seat{};
    // With every seat empty, resetLights paints all 60 lights Disconnected.
    resetLights();
}

void RushReferee::resetLights()
{
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        const bool seated = m_seats[k].state != SeatState::NotConnected;
        emitOutcome(RushOutcome::Kind::Light, k, int(seated ? LightColour::Connected : LightColour::Disconnected));
    }
    // With the winner forgotten, the next timed buzz in a Started rush is announced as a winner
    // again.
    m_winnerName.clear();
}

void RushReferee::record(const RushRecordEvent &event)
{
    if (m_recordSink)
        m_recordSink(event);
}

void RushReferee::recordEnd(const QString &outcome)
{
    if (!m_recording)
        return;
    // Only the first end after a begin is recorded: a cancel after a foul already closed the
    // record adds no second Ended.
    m_recording = false;
    RushRecordEvent ended;
    ended.kind = RushRecordEvent::Kind::Ended;
    ended.outcome = outcome;
    record(ended);
}

void RushReferee::prepare()
{
    // A rush prepared again before it ended was given up.
    recordEnd(QStringLiteral("cancelled"));
    // newQuestion runs before the Began event, so the last question's rejections, team buzzers and
    // answer clock are gone.
    newQuestion();
    m_recording = true;
    // A default RushRecordEvent is the Began event, its kind defaulting to Began.
    record(RushRecordEvent{});
    m_state = RushStateCode::Prepared;
    emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Prepared);
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::prepareBroadcast());
    // Cue 1 is the prepare sound.
    emitOutcome(RushOutcome::Kind::Cue, 0, 1);
}

void RushReferee::countdown(int secondsLeft)
{
    // A tick that was on its way when a foul stopped the rush says nothing more.
    if (m_state != RushStateCode::Prepared)
        return;
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::countdownBroadcast(secondsLeft));
    // Cue 4 is the countdown tick.
    emitOutcome(RushOutcome::Kind::Cue, 0, 4);
}

void RushReferee::start(std::int64_t counter, std::int64_t frequency)
{
    if (!m_recording) {
        // A start without a prepare still opens a record with its own Began.
        m_recording = true;
        record(RushRecordEvent{});
    }
    m_frequency = frequency;
    release(counter);
    // The state before markStarted is kept so a buzz that arrived before the release is judged as
    // Prepared (a foul) or Closed (ignored).
    m_stateBeforeStart = m_state;
    markStarted();
}

// The rush leaves at counter: recorded, cued and sent to every contestant, who is timed from it.
void RushReferee::release(std::int64_t counter)
{
    RushRecordEvent released;
    released.kind = RushRecordEvent::Kind::Released;
    record(released);
    emitOutcome(RushOutcome::Kind::Cue, 0, 2);
    // Every buzz is timed from this counter unless its seat's own release stamp is later.
    m_startCounter = counter;
    emitOutcome(RushOutcome::Kind::Release, 0, 0, Rush::startBroadcast());
}

void RushReferee::markStarted()
{
    m_state = RushStateCode::Started;
    emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Started);
    // Each start counts buzzes, tie detection and the shown window seconds afresh.
    m_buzzCount = 0;
    m_lastTimedArrival = -1;
    m_windowShown = -1;
}

void RushReferee::cancel()
{
    recordEnd(QStringLiteral("cancelled"));
    // newQuestion ends the answer clock and forgets rejections, so a cancelled question leaves no
    // judgement pending.
    newQuestion();
    m_state = RushStateCode::Closed;
    emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Closed);
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::cancelBroadcast());
    resetLights();
    // Every result cell is emptied; setResult emits only for cells that held text.
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k)
        setResult(k, QString());
    emitOutcome(RushOutcome::Kind::Title, 0, 0, m_settings.title());
    // Fouled seats turn Connected only after the lights were painted; resetLights already paints
    // Fouled seats as Connected.
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        if (m_seats[k].state == SeatState::Fouled)
            m_seats[k].state = SeatState::Connected;
    }
    // RushStatus -1 hides the status image after the Closed status was shown.
    emitOutcome(RushOutcome::Kind::RushStatus, 0, -1);
}

void RushReferee::setResult(int number, const QString &text)
{
    // Emits a Result only when the text changes; number is not range-checked, and every caller
    // passes a validated seat or a loop index from 1 to 60.
    if (m_seats[number].result == text)
        return;
    m_seats[number].result = text;
    emitOutcome(RushOutcome::Kind::Result, number, 0, text);
}

void RushReferee::buzz(int number, std::int64_t arrival, std::int64_t released)
{
    // Buzzes from out-of-range or empty seats are dropped before any state is read.
    if (!valid(number) || m_seats[number].state == SeatState::NotConnected)
        return;
    int state = m_state;
    // A contestant's own release is never before the start (a stale stamp of an earlier start
    // is no release of this one).
    const std::int64_t start = std::max(m_startCounter, released);
    // A buzz that reached the host before the contestant was released, but is handled after the
    // start, was made before the release: it is judged by the state it arrived in. Once a winner
    // is announced such a foul is recorded but stops nothing.
    bool mayStop = true;
    // Example: start at 1000, the seat released at 1010, its buzz arriving at 1005 after a
    // Prepared state: 1005 < 1010, so it is judged as Prepared, a foul.
    if (state == RushStateCode::Started && arrival < start) {
        state = m_stateBeforeStart;
        mayStop = m_winnerName.isEmpty();
    }
    // Only Prepared and Started act; a buzz in Closed or StoppedByFoul is ignored.
    if (state == RushStateCode::Prepared) {
        foul(number, mayStop);
    } else if (state == RushStateCode::Started) {
        // An early buzzer is held back for a moment after its own release.
        if (m_seats[number].lockedOut) {
            // lockoutMs in counter units: 250 ms at 10 MHz is 2,500,000 counts; a locked-out
            // seat's buzz inside that span after its own release is dropped unrecorded.
            const std::int64_t lockout =
                static_cast<std::int64_t>(static_cast<long double>(m_settings.contest().lockoutMs) * m_frequency / 1000.0L);
            if (arrival - start < lockout)
                return;
        }
        timed(number, arrival, start);
    }
}

void RushReferee::foul(int number, bool mayStop)
{
    const int illegalityType = m_settings.illegalityType();
    // Type 3 records no foul here; lockOut records it once per seat and question and holds the
    // seat back.
    if (illegalityType == 3) {
        lockOut(number);
        return;
    }
    // Any type other than 1, 2 or 3 ignores an early buzz, leaving seat, light and record
    // unchanged.
    if (illegalityType != 1 && illegalityType != 2)
        return;
    const QString userName = m_seats[number].userName;
    RushRecordEvent entry;
    entry.kind = RushRecordEvent::Kind::Entry;
    entry.seat = number;
    entry.userName = userName;
    entry.foul = true;
    entry.result = Rush::foulCell();
    record(entry);
    emitOutcome(RushOutcome::Kind::FoulNotice, number);
    // Type 2 stops the rush only when mayStop; type 1, and a late-handled foul after a winner,
    // only mark the seat.
    if (illegalityType == 2 && mayStop) {
        m_state = RushStateCode::StoppedByFoul;
        emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::StoppedByFoul);
        recordEnd(QStringLiteral("stopped by foul"));
        emitOutcome(RushOutcome::Kind::StopCountdown);
        emitOutcome(RushOutcome::Kind::Cue, 0, 3);
        emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::lineBroadcast(Rush::stoppingFoulLine(userName)));
        emitOutcome(RushOutcome::Kind::Announce); // the room learns of the stop before the host paints
        // The title setting is read only where a title is set.
        if (const auto title = foulTitle(m_settings.showStyle(), userName))
            emitOutcome(RushOutcome::Kind::Title, 0, 0, *title);
    }
    setResult(number, Rush::foulCell());
    // The Fouled state is what the winner announcement later reports and turns back to Connected.
    m_seats[number].state = SeatState::Fouled;
    emitOutcome(RushOutcome::Kind::Light, number, int(LightColour::Fouled));
}

void RushReferee::timed(int number, std::int64_t arrival, std::int64_t start)
{
    const ContestRules rules = m_settings.contest();
    // A rejected seat, or under team lockout a teammate of the team's first buzzer, is ignored
    // entirely.
    if (excluded(number, rules))
        return;
    const QString team = rules.team(number);
    // The first timed buzz of a team claims it; from then on excluded shuts out its teammates for
    // the rest of the question.
    if (rules.teamLockout && !team.isEmpty() && !m_teamBuzzer.contains(team))
        m_teamBuzzer.insert(team, number);
    const QString userName = m_seats[number].userName;
    // The first timed buzz with no winner name yet wins; later ones are only timed and recorded.
    const bool winner = m_winnerName.isEmpty();
    if (winner) {
        m_winnerName = userName;
        emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::winnerBroadcast(userName));
        // Fouls held so far are announced once a winner is known, and those seats return to
        // Connected.
        for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
            if (m_seats[k].state == SeatState::Fouled) {
                emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::lineBroadcast(Rush::announcedFoulLine(k)));
                m_seats[k].state = SeatState::Connected;
            }
        }
        // The winner is known in the room before the host reads its settings.
        emitOutcome(RushOutcome::Kind::Announce);
        if (const auto title = winnerTitle(m_settings.showStyle(), userName, number))
            emitOutcome(RushOutcome::Kind::Title, 0, 0, *title);
        emitOutcome(RushOutcome::Kind::Cue, 0, 5);
        emitOutcome(RushOutcome::Kind::Light, number, int(LightColour::Winner));
        // The answer awaits the quiz master's judgement, on the answer clock when there is one.
        m_answerSeat = number;
        m_answerName = userName;
        if (rules.answerSeconds > 0 && m_frequency > 0) {
            // Measured from the winner's arrival: 30 s at 1 MHz from arrival 5,000,000 gives a
            // deadline of 35,000,000.
            m_answerDeadline = arrival + std::int64_t(rules.answerSeconds) * m_frequency;
            m_answerShown = rules.answerSeconds;
            emitOutcome(RushOutcome::Kind::AnswerClock, number, m_answerShown);
            emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::answerClockBroadcast(m_answerShown, userName));
        }
    }
    // A seat already showing a result, its time or the foul cell, is not timed again; a winner
    // still got the announcements above.
    if (!m_seats[number].result.isEmpty())
        return;
    const QString elapsed = elapsedTimeText(arrival - start, m_frequency);
    setResult(number, elapsed);
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::lineBroadcast(Rush::timeLine(userName, elapsed)));
    RushRecordEvent entry;
    entry.kind = RushRecordEvent::Kind::Entry;
    entry.seat = number;
    entry.userName = userName;
    entry.winner = winner;
    entry.result = elapsed;
    // The tie window in counts: the resolution scaled by the frequency, at least one count; at 10
    // MHz each 100 ns is one count.
    const std::int64_t window = std::int64_t(static_cast<long double>(kArrivalResolutionNs) * m_frequency / 1e9L);
    // Ties compare raw arrivals with the previous timed arrival, not times from each seat's
    // release.
    entry.tieWithPrevious = m_lastTimedArrival >= 0 && std::abs(arrival - m_lastTimedArrival) < std::max<std::int64_t>(1, window);
    m_lastTimedArrival = arrival;
    // A frequency of 0 gives 0 µs instead of a division by zero.
    entry.micros = m_frequency > 0
                       ? static_cast<std::int64_t>(static_cast<long double>(arrival - start) * 1e6L / m_frequency)
                       : 0;
    record(entry);
    m_buzzCount += 1;
    // The rush closes by itself once every seated contestant who is not excluded has a time.
    if (everyContestantTimed(rules)) {
        m_state = RushStateCode::Closed;
        emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Closed);
        recordEnd(QStringLiteral("closed"));
    }
}

bool RushReferee::everyContestantTimed(const ContestRules &rules) const
{
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        const Seat &s = m_seats[k];
        // A seat holds the rush open while its cell is empty or shows the foul cell; an excluded
        // seat never does.
        if (s.state != SeatState::NotConnected && (s.result.isEmpty() || s.result == Rush::foulCell())
            && !excluded(k, rules))
            return false;
    }
    return true;
}

bool RushReferee::excluded(int number, const ContestRules &rules) const
{
    if (m_rejected[number])
        return true;
    if (!rules.teamLockout)
        return false;
    const QString team = rules.team(number);
    // value(team, number) returns number itself when the team has no buzzer yet, so the first
    // member is never shut out by its own team.
    return !team.isEmpty() && m_teamBuzzer.value(team, number) != number;
}

void RushReferee::lockOut(int number)
{
    Seat &seat = m_seats[number];
    // A second early buzz of the same seat in one question records nothing more.
    if (seat.lockedOut)
        return;
    seat.lockedOut = true;
    RushRecordEvent entry;
    entry.kind = RushRecordEvent::Kind::Entry;
    entry.seat = number;
    entry.userName = seat.userName;
    entry.foul = true;
    entry.result = Rush::foulCell();
    record(entry);
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::lineBroadcast(Rush::earlyLockoutLine(seat.userName)));
    emitOutcome(RushOutcome::Kind::Light, number, int(LightColour::Fouled));
}

void RushReferee::newQuestion()
{
    m_rejected.fill(false);
    m_teamBuzzer.clear();
    for (Seat &seat : m_seats)
        seat.lockedOut = false;
    // stopAnswerClock names m_answerSeat in its hide outcome, so the seat is cleared only after
    // it.
    stopAnswerClock();
    m_answerSeat = 0;
    m_answerName.clear();
}

void RushReferee::stopAnswerClock()
{
    m_answerDeadline = 0;
    // The hide outcome is sent only while the clock shows; the deadline is cleared either way.
    if (m_answerShown < 0)
        return;
    m_answerShown = -1;
    emitOutcome(RushOutcome::Kind::AnswerClock, m_answerSeat, -1);
}

void RushReferee::tick(std::int64_t counter)
{
    // Before any start the frequency is 0 and no clock can be measured.
    if (m_frequency <= 0)
        return;
    const auto secondsUntil = [this, counter](std::int64_t end) {
        // Rounds up: 2.1 s left shows 3, so a shown 1 covers the last second before the deadline.
        return int((end - counter + m_frequency - 1) / m_frequency);
    };
    // The buzz window runs only until someone wins and is measured from the rush's start counter,
    // not any seat's release.
    if (m_state == RushStateCode::Started && m_winnerName.isEmpty()) {
        const int window = std::clamp(m_settings.contest().buzzWindowSeconds, 0, ContestRules::kMaxClockSeconds);
        if (window > 0) {
            const std::int64_t end = m_startCounter + std::int64_t(window) * m_frequency;
            if (counter >= end) {
                closeBuzzWindow();
            } else if (const int left = secondsUntil(end); left <= 5 && left != m_windowShown) {
                m_windowShown = left;
                emitOutcome(RushOutcome::Kind::Title, 0, 0, QStringLiteral("抢答剩余 %1 秒").arg(left));
            }
        }
    }
    if (m_answerSeat != 0 && m_answerDeadline > 0) {
        if (counter >= m_answerDeadline) {
            // Zeroing the deadline sends the time-up outcomes once; the seat still awaits
            // judgement.
            m_answerDeadline = 0;
            m_answerShown = 0;
            emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::answerClockBroadcast(0, m_answerName));
            emitOutcome(RushOutcome::Kind::AnswerClock, m_answerSeat, 0, Rush::timeUpLine());
            emitOutcome(RushOutcome::Kind::Cue, 0, CueEvent::AnswerTimeUp);
        } else if (const int left = secondsUntil(m_answerDeadline); left != m_answerShown) {
            m_answerShown = left;
            emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::answerClockBroadcast(left, m_answerName));
            emitOutcome(RushOutcome::Kind::AnswerClock, m_answerSeat, left);
        }
    }
}

void RushReferee::closeBuzzWindow()
{
    m_state = RushStateCode::Closed;
    emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Closed);
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::lineBroadcast(Rush::timeUpLine()));
    emitOutcome(RushOutcome::Kind::Announce);
    emitOutcome(RushOutcome::Kind::Cue, 0, CueEvent::BuzzWindowClosed);
    emitOutcome(RushOutcome::Kind::Title, 0, 0, Rush::timeUpLine());
    m_windowShown = -1;
    // Reached from tick only while no winner is known, so the record ends as "time up".
    recordEnd(QStringLiteral("time up"));
}

void RushReferee::judge(bool correct, std::int64_t counter)
{
    if (m_answerSeat == 0)
        return;
    const ContestRules rules = m_settings.contest();
    const int number = m_answerSeat;
    const QString userName = m_answerName;
    // The answer state is cleared first, so judging the same answer twice does nothing.
    stopAnswerClock();
    m_answerSeat = 0;
    m_answerName.clear();

    // Points are clamped to plus or minus kMaxPoints: a pointsCorrect of 5000 scores 1000.
    const int points = std::clamp(correct ? rules.pointsCorrect : rules.pointsWrong, -ContestRules::kMaxPoints,
                                  ContestRules::kMaxPoints);
    const QString team = rules.team(number);
    // With a team, points go to the team name, so all its members add to one total.
    const QString scorer = team.isEmpty() ? userName : team;
    // QMap's operator[] starts a new scorer at 0 before the points are added.
    const int total = (m_scores[scorer] += points);
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::lineBroadcast(Rush::judgedLine(userName, correct)));
    emitOutcome(RushOutcome::Kind::Score, number, total, scorer);
    RushRecordEvent judged;
    judged.kind = RushRecordEvent::Kind::Judged;
    judged.seat = number;
    judged.userName = userName;
    judged.correct = correct;
    judged.points = points;
    judged.scorer = scorer;
    judged.total = total;
    record(judged);

    // Only a wrong answer with secondChance goes on to reopen.
    if (correct || !rules.secondChance) {
        // An accepted answer ends the question's rush; a wrong one without a second chance
        // leaves the rush as it is.
        if (correct && m_state == RushStateCode::Started) {
            m_state = RushStateCode::Closed;
            emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Closed);
            recordEnd(QStringLiteral("closed"));
        }
        return;
    }
    // The rejected seat is marked before reopen, so excluded keeps it out of the new rush.
    m_rejected[number] = true;
    // The current record ends as "wrong answer" before reopen begins a new one.
    recordEnd(QStringLiteral("wrong answer"));
    reopen(counter, rules);
}

void RushReferee::reopen(std::int64_t counter, const ContestRules &rules)
{
    // Whether anyone is left is decided before the seats are reset.
    bool anyoneLeft = false;
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k)
        anyoneLeft = anyoneLeft || (m_seats[k].state != SeatState::NotConnected && !excluded(k, rules));
    m_winnerName.clear();
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        Seat &seat = m_seats[k];
        // Every seat loses its lockout, its Fouled state and its result, so only exclusions carry
        // into the reopened rush.
        seat.lockedOut = false;
        if (seat.state == SeatState::Fouled)
            seat.state = SeatState::Connected;
        setResult(k, QString());
        if (seat.state != SeatState::NotConnected)
            emitOutcome(RushOutcome::Kind::Light, k, int(excluded(k, rules) ? LightColour::Fouled : LightColour::Connected));
    }
    emitOutcome(RushOutcome::Kind::Title, 0, 0, m_settings.title());
    // No record is begun when nobody is left; judge already ended the previous one.
    if (!anyoneLeft) {
        // Nobody is left to answer: the question's rush is over.
        m_state = RushStateCode::Closed;
        emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Closed);
        return;
    }
    // The rush starts again for everyone still in the question; the others are told they are
    // held back, after the start that would free their buttons.
    m_recording = true;
    record(RushRecordEvent{});
    release(counter);
    // Closed as the state before this start makes a buzz that arrived before the release be
    // ignored rather than called a foul.
    m_stateBeforeStart = RushStateCode::Closed;
    markStarted();
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        if (m_seats[k].state != SeatState::NotConnected && excluded(k, rules))
            emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::lineBroadcast(Rush::lockedLine(m_seats[k].userName)));
    }
}

void RushReferee::clearScores()
{
    // Scores are cleared here; the host learns of it through ScoresCleared.
    m_scores.clear();
    emitOutcome(RushOutcome::Kind::ScoresCleared);
}
