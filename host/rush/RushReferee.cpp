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

int numberOf(const QString &userName)
{
    if (!userName.contains(u','))
        return 0;
    return Rush::parseContestantNumber(Rush::numberPart(userName));
}

} // namespace

RushReferee::RushReferee(const RushSettings &settings) : m_settings(settings) {}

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
    if (number == 0 || m_seats[number].state != SeatState::NotConnected)
        return 0;
    const QString folded = FoldLatinCase(userName);
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        if (m_seats[k].state != SeatState::NotConnected && FoldLatinCase(m_seats[k].userName) == folded)
            return 0;
    }
    return number;
}

int RushReferee::contestants() const
{
    int n = 0;
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k)
        n += m_seats[k].state != SeatState::NotConnected ? 1 : 0;
    return n;
}

void RushReferee::seatTaken(int number, const QString &userName)
{
    if (!valid(number))
        return;
    // A new contestant starts with an empty result; the others keep theirs.
    m_seats[number] = Seat{SeatState::Connected, userName, QString()};
    emitOutcome(RushOutcome::Kind::Light, number, int(LightColour::Connected));
}

void RushReferee::seatFreed(int number)
{
    if (!valid(number) || m_seats[number].state == SeatState::NotConnected)
        return;
    m_seats[number] = Seat{};
    emitOutcome(RushOutcome::Kind::Light, number, int(LightColour::Disconnected));
}

void RushReferee::allSeatsFreed()
{
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k)
        m_seats[k] = Seat{};
    resetLights();
}

void RushReferee::resetLights()
{
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        const bool seated = m_seats[k].state != SeatState::NotConnected;
        emitOutcome(RushOutcome::Kind::Light, k, int(seated ? LightColour::Connected : LightColour::Disconnected));
    }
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
    m_recording = true;
    record(RushRecordEvent{});
    m_state = RushStateCode::Prepared;
    emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Prepared);
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::prepareBroadcast());
    emitOutcome(RushOutcome::Kind::Cue, 0, 1);
}

void RushReferee::countdown(int secondsLeft)
{
    // A tick that was on its way when a foul stopped the rush says nothing more.
    if (m_state != RushStateCode::Prepared)
        return;
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::countdownBroadcast(secondsLeft));
    emitOutcome(RushOutcome::Kind::Cue, 0, 4);
}

void RushReferee::start(std::int64_t counter, std::int64_t frequency)
{
    if (!m_recording) {
        m_recording = true;
        record(RushRecordEvent{});
    }
    RushRecordEvent released;
    released.kind = RushRecordEvent::Kind::Released;
    record(released);
    emitOutcome(RushOutcome::Kind::Cue, 0, 2);
    m_frequency = frequency;
    m_startCounter = counter;
    emitOutcome(RushOutcome::Kind::Release, 0, 0, Rush::startBroadcast());
    m_stateBeforeStart = m_state;
    m_state = RushStateCode::Started;
    emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Started);
    m_buzzCount = 0;
    m_lastTimedArrival = -1;
}

void RushReferee::cancel()
{
    recordEnd(QStringLiteral("cancelled"));
    m_state = RushStateCode::Closed;
    emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Closed);
    emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::cancelBroadcast());
    resetLights();
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k)
        setResult(k, QString());
    emitOutcome(RushOutcome::Kind::Title, 0, 0, m_settings.title());
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        if (m_seats[k].state == SeatState::Fouled)
            m_seats[k].state = SeatState::Connected;
    }
    emitOutcome(RushOutcome::Kind::RushStatus, 0, -1);
}

void RushReferee::setResult(int number, const QString &text)
{
    if (m_seats[number].result == text)
        return;
    m_seats[number].result = text;
    emitOutcome(RushOutcome::Kind::Result, number, 0, text);
}

void RushReferee::buzz(int number, std::int64_t arrival, std::int64_t released)
{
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
    if (state == RushStateCode::Started && arrival < start) {
        state = m_stateBeforeStart;
        mayStop = m_winnerName.isEmpty();
    }
    if (state == RushStateCode::Prepared)
        foul(number, mayStop);
    else if (state == RushStateCode::Started)
        timed(number, arrival, start);
}

void RushReferee::foul(int number, bool mayStop)
{
    const int illegalityType = m_settings.illegalityType();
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
    m_seats[number].state = SeatState::Fouled;
    emitOutcome(RushOutcome::Kind::Light, number, int(LightColour::Fouled));
}

void RushReferee::timed(int number, std::int64_t arrival, std::int64_t start)
{
    const QString userName = m_seats[number].userName;
    const bool winner = m_winnerName.isEmpty();
    if (winner) {
        m_winnerName = userName;
        emitOutcome(RushOutcome::Kind::Broadcast, 0, 0, Rush::winnerBroadcast(userName));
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
    }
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
    const std::int64_t window = std::int64_t(static_cast<long double>(kArrivalResolutionNs) * m_frequency / 1e9L);
    entry.tieWithPrevious = m_lastTimedArrival >= 0 && std::abs(arrival - m_lastTimedArrival) < std::max<std::int64_t>(1, window);
    m_lastTimedArrival = arrival;
    entry.micros = m_frequency > 0
                       ? static_cast<std::int64_t>(static_cast<long double>(arrival - start) * 1e6L / m_frequency)
                       : 0;
    record(entry);
    m_buzzCount += 1;
    if (everyContestantTimed()) {
        m_state = RushStateCode::Closed;
        emitOutcome(RushOutcome::Kind::RushStatus, 0, RushStateCode::Closed);
        recordEnd(QStringLiteral("closed"));
    }
}

bool RushReferee::everyContestantTimed() const
{
    for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
        const Seat &s = m_seats[k];
        if (s.state != SeatState::NotConnected && (s.result.isEmpty() || s.result == Rush::foulCell()))
            return false;
    }
    return true;
}
