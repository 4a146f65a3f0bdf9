#pragma once

#include "ContestRules.h"
#include "RushMessages.h"

#include <QMap>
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
    // The contest rules (clocks, judging, lockout, teams, points); all off unless given.
    virtual ContestRules contest() const { return {}; }
};

// The cue events a rush plays: 1 prepare, 2 start, 3 stopping foul, 4 countdown tick, 5 winner,
// 6 the buzz window closed with no buzz, 7 the answer clock ran out.
namespace CueEvent {
inline constexpr int BuzzWindowClosed = 6;
inline constexpr int AnswerTimeUp = 7;
} // namespace CueEvent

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
        AnswerClock,   // the answer clock shows value seconds (text "时间到" at 0); -1 hides it
        Score,         // the score of text (a contestant or a team) is value now; seat was judged
        ScoresCleared, // every score is back to nothing
    };
    Kind kind;
    int seat = 0;
    int value = 0;
    QString text;

    friend bool operator==(const RushOutcome &, const RushOutcome &) = default;
};

// What a rush's record is made of, in order: it began (prepared, or started without a prepare),
// it was released, a buzz that counts (a timed buzz or a recorded foul), and how it ended.
// A judgement of the winner's answer may come while the rush goes on or after it ended.
struct RushRecordEvent
{
    enum class Kind { Began, Released, Entry, Ended, Judged };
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
    // Judged: whether the answer was accepted, the points it brought, who scored them (the
    // contestant or its team) and their score now.
    bool correct = false;
    int points = 0;
    QString scorer;
    int total = 0;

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

    // The contest clocks, given the clock's counter now: the buzz window (its last seconds on
    // the title, then the rush closes) and the answer clock. Called often; does nothing while
    // no clock runs.
    void tick(std::int64_t counter);
    // The quiz master's judgement of the winner's answer; counter: the clock now, the start of
    // the reopened rush when a rejected answer gives the others a second chance. Does nothing
    // while no answer awaits judgement.
    void judge(bool correct, std::int64_t counter);
    // Scores as they stood (read back from the record), and every score cleared.
    void setScores(const QMap<QString, int> &scores) { m_scores = scores; }
    void clearScores();
    QMap<QString, int> scores() const { return m_scores; }
    // The seat whose answer awaits judgement, 0 for none.
    int answerSeat() const { return m_answerSeat; }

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
        bool lockedOut = false; // buzzed early under IllegalityType 3: held back after the start
    };

    void emitOutcome(RushOutcome::Kind kind, int seat = 0, int value = 0, const QString &text = {});
    void release(std::int64_t counter);
    void markStarted();
    void record(const RushRecordEvent &event);
    void recordEnd(const QString &outcome);
    void setResult(int number, const QString &text);
    void foul(int number, bool mayStop);
    void timed(int number, std::int64_t arrival, std::int64_t start);
    bool everyContestantTimed(const ContestRules &rules) const;
    void lockOut(int number);
    // A seat that may not buzz in this question: its answer was rejected, or (with team
    // lockout) another member of its team buzzed first.
    bool excluded(int number, const ContestRules &rules) const;
    void closeBuzzWindow();
    void stopAnswerClock();
    void reopen(std::int64_t counter, const ContestRules &rules);
    // A new question: nobody rejected, no team has buzzed, no early buzzer held back, no answer
    // awaits judgement.
    void newQuestion();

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

    // Contest state of the question.
    std::array<bool, Rush::kMaxContestant + 1> m_rejected{};
    QMap<QString, int> m_teamBuzzer; // team -> the seat that buzzed first for it
    int m_answerSeat = 0;
    QString m_answerName;
    std::int64_t m_answerDeadline = 0; // on the counter; 0 while no answer clock runs
    int m_answerShown = -1;            // seconds the answer clock shows, -1 hidden
    int m_windowShown = -1;            // seconds of the buzz window on the title, -1 none
    QMap<QString, int> m_scores;
};
