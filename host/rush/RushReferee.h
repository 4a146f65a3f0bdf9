#pragma once

#include "RushMessages.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// The rush states and seat states as the rest of the host shows them.
namespace RushStateCode {
inline constexpr int Prepared = 0;
inline constexpr int Started = 1;
inline constexpr int Closed = 2;
inline constexpr int StoppedByFoul = 3;
} // namespace RushStateCode

namespace SeatState {
inline constexpr int NotConnected = 0;
inline constexpr int Connected = 1;
inline constexpr int Fouled = 2;
} // namespace SeatState

// The settings a rush asks for at the moment it uses them, so that a change takes effect at the
// next use.
class RushSettings
{
public:
    virtual ~RushSettings() = default;
    virtual int illegalityType() const = 0; // 1 record fouls, 2 announce and stop, else ignore
    virtual int showStyle() const = 0;      // what the title shows of a contestant
    virtual QString title() const = 0;      // the title between rushes
};

// What the light of a seat shows.
enum class LightColour { Disconnected, Connected, Fouled, Winner };

// One thing the host must do because of a command, in the order the referee gives them.
struct RushOutcome
{
    enum class Kind {
        Broadcast,     // text to every contestant
        Release,       // the start (text) to every contestant; each is timed from its own copy
        FoulNotice,    // the foul notice to seat alone
        Announce,      // what was broadcast so far must leave now: the room waits for it
        Light,         // seat's light shows value (a LightColour)
        Title,         // text on the title bar
        Cue,           // the sound of event value
        RushStatus,    // the status image value (a rush state, -1 for none)
        Result,        // seat's result cell shows text
        StopCountdown, // the countdown ends without starting the rush
    };
    Kind kind;
    int seat = 0;
    int value = 0;
    QString text;

    friend bool operator==(const RushOutcome &, const RushOutcome &) = default;
};

// What a rush's record is made of, in order: it began (prepared, or started without a prepare),
// it was released, a buzz that counts (a timed buzz or a recorded foul), and how it ended.
struct RushRecordEvent
{
    enum class Kind { Began, Released, Entry, Ended };
    Kind kind = Kind::Began;
    int seat = 0;
    QString userName;
    bool foul = false;
    bool winner = false;
    QString result;          // as announced: the elapsed time, or the foul cell
    std::int64_t micros = 0; // a timed buzz's arrival after the seat's own release, in µs
    QString outcome;         // Ended: "closed", "cancelled" or "stopped by foul"
    // A timed buzz that reached the host closer to the timed buzz before it than the host can
    // tell apart: the two are a tie (the winner is still the one handled first).
    bool tieWithPrevious = false;

    friend bool operator==(const RushRecordEvent &, const RushRecordEvent &) = default;
};

// The rules of a rush, and the only owner of its state: commands in, outcomes out through the
// sink, in order. No sockets, no widgets, no files: the clock's counter values come in with the
// commands, the settings through RushSettings. Seats are contestant numbers 1 to 60.
class RushReferee
{
public:
    using Sink = std::function<void(const RushOutcome &)>;

    explicit RushReferee(const RushSettings &settings);

    void setSink(Sink sink) { m_sink = std::move(sink); }
    // Where the events of the rush record go (none when unset).
    using RecordSink = std::function<void(const RushRecordEvent &)>;
    void setRecordSink(RecordSink sink) { m_recordSink = std::move(sink); }

    // The seat a log-in with this user name takes, or 0 when it is refused: a name the rules
    // refuse, no valid number, a number already seated, or a name already seated (A to Z
    // compared without case).
    int admit(const QString &userName) const;
    void seatTaken(int seat, const QString &userName);
    void seatFreed(int seat);
    // Every seat freed at once, with the lights reset (the service stopped).
    void allSeatsFreed();

    void prepare();
    void countdown(int secondsLeft);
    // counter and frequency: the clock at the start; buzzes are timed against them.
    void start(std::int64_t counter, std::int64_t frequency);
    void cancel();
    // A buzz from a seated contestant; arrival: when it reached the host, on the same clock;
    // released: when the seat's own copy of the start was handed over, 0 when unknown (then
    // the start counter stands in). A contestant is timed from its own release, so that the
    // order in which sixty copies leave favours nobody.
    void buzz(int seat, std::int64_t arrival, std::int64_t released = 0);
    // Every light shows its seat's state again and the winner is forgotten.
    void resetLights();

    int state() const { return m_state; }
    int seat(int number) const { return valid(number) ? m_seats[number].state : SeatState::NotConnected; }
    QString userName(int number) const { return valid(number) ? m_seats[number].userName : QString(); }
    QString result(int number) const { return valid(number) ? m_seats[number].result : QString(); }
    QString winnerName() const { return m_winnerName; }
    int buzzCount() const { return m_buzzCount; }
    int contestants() const;
    std::int64_t startCounter() const { return m_startCounter; }

    static bool valid(int number) { return number >= Rush::kMinContestant && number <= Rush::kMaxContestant; }

private:
    struct Seat
    {
        int state = SeatState::NotConnected;
        QString userName;
        QString result; // empty, an elapsed time or the foul cell
    };

    void emitOutcome(RushOutcome::Kind kind, int seat = 0, int value = 0, const QString &text = {});
    void record(const RushRecordEvent &event);
    void recordEnd(const QString &outcome);
    void setResult(int number, const QString &text);
    void foul(int number, bool mayStop);
    void timed(int number, std::int64_t arrival, std::int64_t start);
    bool everyContestantTimed() const;

    const RushSettings &m_settings;
    Sink m_sink;
    RecordSink m_recordSink;
    bool m_recording = false; // a rush began and has not ended
    std::array<Seat, Rush::kMaxContestant + 1> m_seats{};
    int m_state = RushStateCode::Closed;
    // The state the last start left: a buzz that reached the host before the start but is
    // handled after it belongs to that state.
    int m_stateBeforeStart = RushStateCode::Closed;
    QString m_winnerName;
    int m_buzzCount = 0;
    std::int64_t m_startCounter = 0;
    std::int64_t m_lastTimedArrival = -1; // of this rush, on the counter
    std::int64_t m_frequency = 0;
};
