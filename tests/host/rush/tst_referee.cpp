// The rules of a rush without sockets: each case is a sequence of commands and the outcomes the
// referee gives for them, in order.

#include "PhotoFinish.h"
#include "RushReferee.h"

#include <QStringList>
#include <QTest>

namespace {

// Counter ticks per second in these cases: a tick is 0.1 µs.
constexpr std::int64_t kFrequency = 10'000'000;

// Supplies the referee with the settings it asks for through the overridden getters, backed by
// public fields that a case may change between commands. The referee holds this object by
// reference, so a changed field is seen at its next use; the settingsReadAtTheMomentOfUse case
// checks exactly that.
class Settings : public RushSettings
{
public:
    int illegalityType() const override { return illegality; }
    int showStyle() const override { return style; }
    QString title() const override { return titleText; }
    ContestRules contest() const override { return rules; }

    ContestRules rules;
    // Default for a foul while prepared: with 1 the case expects notice, result and light, with
    // the rush going on.
    int illegality = 1;
    int style = 0;
    QString titleText = QStringLiteral("Quiz");
};

// Casts the raw outcome value to LightColour; any value that none of the four cases matches falls
// through to the question mark, so an unexpected colour shows up in a failing comparison instead
// of being hidden.
QString colourName(int value)
{
    switch (LightColour(value)) {
    case LightColour::Disconnected: return QStringLiteral("off");
    case LightColour::Connected: return QStringLiteral("on");
    case LightColour::Fouled: return QStringLiteral("foul");
    case LightColour::Winner: return QStringLiteral("winner");
    }
    return QStringLiteral("?");
}

// One outcome as a line a reader can compare at a glance.
QString describe(const RushOutcome &o)
{
    // Seat numbers and values are turned into text here so that every outcome kind, with or
    // without a seat, becomes one line that a row of expected text can be compared with.
    const QString seat = QString::number(o.seat);
    switch (o.kind) {
    case RushOutcome::Kind::Broadcast: return QStringLiteral("say ") + o.text;
    case RushOutcome::Kind::Release: return QStringLiteral("release ") + o.text;
    case RushOutcome::Kind::FoulNotice: return QStringLiteral("notice ") + seat;
    case RushOutcome::Kind::Announce: return QStringLiteral("announce");
    case RushOutcome::Kind::Light: return QStringLiteral("light %1 %2").arg(seat, colourName(o.value));
    case RushOutcome::Kind::Title: return QStringLiteral("title ") + o.text;
    case RushOutcome::Kind::Cue: return QStringLiteral("cue ") + QString::number(o.value);
    case RushOutcome::Kind::RushStatus: return QStringLiteral("status ") + QString::number(o.value);
    case RushOutcome::Kind::Result: return QStringLiteral("result %1 %2").arg(seat, o.text);
    case RushOutcome::Kind::StopCountdown: return QStringLiteral("stop countdown");
    case RushOutcome::Kind::AnswerClock:
        // The clock's text is added after a space only when it is not empty, so a plain countdown
        // reads "clock 2 19" and the last one reads "clock 2 0" followed by its text.
        return QStringLiteral("clock %1 %2%3").arg(seat).arg(o.value).arg(o.text.isEmpty() ? QString() : u' ' + o.text);
    // Reads as "score SCORER TOTAL (SEAT)": the scorer is a team name when the seat is in a team,
    // else the seat's whole user name.
    case RushOutcome::Kind::Score: return QStringLiteral("score %1 %2 (%3)").arg(o.text).arg(o.value).arg(seat);
    case RushOutcome::Kind::ScoresCleared: return QStringLiteral("scores cleared");
    }
    // Reached only when the kind matches none of the cases above.
    return QStringLiteral("?");
}

// Runs commands written one per entry:
//   take N NAME | free N | free all | prepare | countdown S | start T | buzz N T [R] | cancel | reset
//   illegality V | style V | title TEXT
//   tick T | judge yes|no T | clear scores
//   window S | answer S | second chance | lockout MS | team lockout | teams TEXT | points C W
// T is a counter value in ticks; R when the seat's own copy of the start left, in ticks. Returns the outcomes of every command, in order.
QStringList run(RushReferee &referee, Settings &settings, const QStringList &commands)
{
    // Collects every outcome the referee sends while these commands run; setup runs return it too,
    // and their callers drop it.
    QStringList out;
    // The sink captures the local list by reference, so it must be removed before this function
    // returns.
    referee.setSink([&out](const RushOutcome &o) { out << describe(o); });
    for (const QString &command : commands) {
        // Splits on single spaces, so a name with spaces spreads over several words; commands that
        // carry a name or title read it with section() from the raw command.
        const QStringList w = command.split(u' ');
        const QString verb = w.value(0);
        // A missing word gives an empty string, and its number is 0: "buzz 2 1500" passes 0 as the
        // release stamp.
        auto number = [&w](int i) { return w.value(i).toLongLong(); };
        // Whole-command tests such as "free all" come before the test on their first word, or
        // "free all" would free seat 0.
        if (verb == u"take")
            referee.seatTaken(int(number(1)), command.section(u' ', 2));
        else if (command == u"free all")
            referee.allSeatsFreed();
        else if (verb == u"free")
            referee.seatFreed(int(number(1)));
        else if (verb == u"prepare")
            referee.prepare();
        else if (verb == u"countdown")
            referee.countdown(int(number(1)));
        else if (verb == u"start")
            referee.start(number(1), kFrequency);
        else if (verb == u"buzz")
            referee.buzz(int(number(1)), number(2), number(3));
        else if (verb == u"cancel")
            referee.cancel();
        else if (verb == u"reset")
            referee.resetLights();
        else if (verb == u"illegality")
            settings.illegality = int(number(1));
        else if (verb == u"style")
            settings.style = int(number(1));
        else if (verb == u"title")
            settings.titleText = command.section(u' ', 1);
        else if (verb == u"tick")
            referee.tick(number(1));
        else if (verb == u"judge")
            referee.judge(w.value(1) == u"yes", number(2));
        else if (command == u"clear scores")
            referee.clearScores();
        else if (verb == u"window")
            settings.rules.buzzWindowSeconds = int(number(1));
        else if (verb == u"answer")
            settings.rules.answerSeconds = int(number(1));
        else if (command == u"second chance")
            settings.rules.secondChance = true;
        else if (verb == u"lockout")
            settings.rules.lockoutMs = int(number(1));
        else if (command == u"team lockout")
            settings.rules.teamLockout = true;
        else if (verb == u"teams")
            settings.rules.teamOfSeat = parseTeams(command.section(u' ', 1));
        else if (verb == u"points") {
            // Points for an accepted and a rejected answer, in that order: "points 10 -5" gives
            // +10 and -5.
            settings.rules.pointsCorrect = int(number(1));
            settings.rules.pointsWrong = int(number(2));
        }
        else
            qFatal("unknown command %s", qPrintable(command));
    }
    // Detaches the sink before the captured list goes out of scope, so a later call on the referee
    // cannot write through a dangling reference.
    referee.setSink(nullptr);
    return out;
}

// Lights of all 60 seats as resetLights gives them, with the seats named on.
QStringList allLights(std::initializer_list<int> on)
{
    // Builds the 60 light lines that resetLights is expected to send, in seat order 1 to 60, with
    // "on" for the seats passed in and "off" for every other seat.
    QStringList lines;
    for (int k = 1; k <= 60; ++k)
        lines << QStringLiteral("light %1 %2").arg(k).arg(std::find(on.begin(), on.end(), k) != on.end() ? u"on"
                                                                                                           : u"off");
    return lines;
}

// Builds the lines for results cleared to empty text, one per seat passed in, in the order given;
// callers list the seats that had a result.
QStringList allResultsCleared(std::initializer_list<int> had)
{
    // Each line ends with a space because describe puts the empty result text after "result N ".
    QStringList lines;
    for (int k : had)
        lines << QStringLiteral("result %1 ").arg(k);
    return lines;
}

} // namespace

// Each data-driven pair feeds rows to one test function; the rows state commands and the outcome
// lines expected for them, so a change in any referee rule shows up as a text difference.
class TestReferee : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void contest_data();
    void contest();
    void scoresKeptAndCleared();
    void teams_data();
    void teams();
    void winnerTitle_data();
    void winnerTitle();
    void settingsReadAtTheMomentOfUse();
    void admission_data();
    void admission();
    void seatsAndState();
    void recordEvents_data();
    void recordEvents();
    void photoFinish_data();
    void photoFinish();
};

void TestReferee::sequences_data()
{
    QTest::addColumn<QStringList>("setup");    // outcomes not compared
    QTest::addColumn<QStringList>("commands"); // outcomes compared
    QTest::addColumn<QStringList>("expected");

    // Three contestants whose user names are "number,team" with the number equal to their seat.
    const QStringList three{"take 1 1,A", "take 2 2,B", "take 3 3,C"};
    // A rush that is running: prepared and then started at counter 1000.
    const QStringList started = three + QStringList{"prepare", "start 1000"};

    // Freeing an already free seat, seat 61 and seat 0 all give no outcome; only the first take
    // and the first free of seat 4 change its light.
    QTest::newRow("taking and freeing a seat") << QStringList{}
                                               << QStringList{"take 4 4,D", "free 4", "free 4", "free 61", "take 0 0,X"}
                                               << QStringList{"light 4 on", "light 4 off"};
    // Each countdown step is expected to say its number and play cue 4; the start plays cue 2,
    // releases and moves the status to 1.
    QTest::newRow("prepare, countdown and start")
        << three << QStringList{"prepare", "countdown 2", "countdown 1", "start 1000"}
        << QStringList{"status 0", "say 3", "cue 1", "say 5:2", "cue 4", "say 5:1", "cue 4",
                       "cue 2",    "release 0", "status 1"};
    // The buzz at 31,416,900 is 31,415,900 ticks after the start at 1000, which is 3.14159 s,
    // shown to 0.1 ms as 3'1416".
    QTest::newRow("the first buzz after the start wins")
        << started << QStringList{"buzz 2 31416900"}
        << QStringList{"say 1:2,B", "announce", "title 2,B 抢答成功！", "cue 5", "light 2 winner",
                       "result 2 3'1416\"", "say 2:2,B  3'1416\""};
    // The losing buzz at 123,457,700 is 123,456,700 ticks after the start, 12.34567 s, shown as
    // 12'3457"; its repeat gives nothing.
    QTest::newRow("later buzzes get their times, not the win")
        << started + QStringList{"buzz 2 5000"} << QStringList{"buzz 1 123457700", "buzz 1 200000000"}
        << QStringList{"result 1 12'3457\"", "say 2:1,A  12'3457\""};
    // A buzz stamped with the start's own counter is 0 ticks late and is timed as 0'0000", not
    // treated as early.
    QTest::newRow("a buzz at the start's own tick is timed") << started << QStringList{"buzz 3 1000"}
                                                             << QStringList{"say 1:3,C", "announce", "title 3,C 抢答成功！",
                                                                            "cue 5", "light 3 winner", "result 3 0'0000\"",
                                                                            "say 2:3,C  0'0000\""};
    // The third contestant's first buzz at 4000 is 3000 ticks, 0.3 ms, shown 0'0003", and with all
    // three timed the status goes to 2; the repeat from seat 3 is ignored.
    QTest::newRow("the rush closes when every contestant is timed")
        << started + QStringList{"buzz 1 2000", "buzz 2 3000"} << QStringList{"buzz 3 4000", "buzz 3 5000"}
        << QStringList{"result 3 0'0003\"", "say 2:3,C  0'0003\"", "status 2"};
    // After seat 3 leaves, its buzz is from an empty seat, so only the light change is expected.
    QTest::newRow("a contestant who leaves no longer holds the rush open")
        << started + QStringList{"buzz 1 2000", "buzz 2 3000"} << QStringList{"free 3", "buzz 3 4000"}
        << QStringList{"light 3 off"};
    // Seat 3 released at 3000 and buzzing at 5000 gets 2000 ticks, 0'0002"; seat 1 released at
    // 1000 gets 4000 ticks, 0'0004", though both buzzes share a counter value.
    QTest::newRow("each contestant is timed from its own release")
        << started << QStringList{"buzz 3 5000 3000", "buzz 1 5000 1000"}
        << QStringList{"say 1:3,C", "announce", "title 3,C 抢答成功！", "cue 5", "light 3 winner",
                       "result 3 0'0002\"", "say 2:3,C  0'0002\"", "result 1 0'0004\"", "say 2:1,A  0'0004\""};
    // A buzz at 1500 whose seat was released at 2000 came before that release, so it is a foul
    // even though the start was at 1000.
    QTest::newRow("a buzz before its own release is judged as prepared")
        << started << QStringList{"buzz 2 1500 2000"} << QStringList{"notice 2", "result 2 犯规", "light 2 foul"};
    // A release stamp of 500 lies before the start at 1000, so the buzz at 3000 is timed from the
    // start: 2000 ticks, 0'0002".
    QTest::newRow("a release stamp older than the start is no release")
        << started << QStringList{"buzz 2 3000 500"}
        << QStringList{"say 1:2,B", "announce", "title 2,B 抢答成功！", "cue 5", "light 2 winner",
                       "result 2 0'0002\"", "say 2:2,B  0'0002\""};
    // Seat 4 has no contestant, and 0, 61 and -1 are outside the seats; none of these buzzes gives
    // an outcome.
    QTest::newRow("buzzes from empty seats and outside 1..60 are ignored")
        << started << QStringList{"buzz 4 2000", "buzz 0 2000", "buzz 61 2000", "buzz -1 2000"} << QStringList{};
    QTest::newRow("a buzz before any rush is ignored") << three << QStringList{"buzz 1 5"} << QStringList{};
    QTest::newRow("a buzz after a cancel is ignored")
        << started + QStringList{"cancel"} << QStringList{"buzz 1 9000"} << QStringList{};
    // Two fouls recorded while prepared are said after the winner line, lower seat first, and not
    // again at the second buzz; the winner's 500 ticks and the second buzz's 600 ticks both show
    // as 0'0001".
    QTest::newRow("recorded fouls are announced in seat order at the win, once")
        << three + QStringList{"take 5 5,E", "prepare", "buzz 5 10", "buzz 2 20", "start 1000"}
        << QStringList{"buzz 3 1500", "buzz 1 1600"}
        << QStringList{"say 1:3,C", "say 2:2号犯规", "say 2:5号犯规", "announce", "title 3,C 抢答成功！", "cue 5",
                       "light 3 winner", "result 3 0'0001\"", "say 2:3,C  0'0001\"", "result 1 0'0001\"",
                       "say 2:1,A  0'0001\""};
    // A recorded foul is never timed, so such a rush stays open until it is cancelled.
    QTest::newRow("a recorded fouler's buzz after the start gets no time")
        << three + QStringList{"prepare", "buzz 2 20", "start 1000", "buzz 1 1500", "buzz 3 1600"}
        << QStringList{"buzz 2 2000"} << QStringList{};
    // The fouler's buzz wins the rush but the case expects no result or time line for it.
    QTest::newRow("a recorded fouler can still win, without a time")
        << three + QStringList{"prepare", "buzz 2 20", "start 1000"} << QStringList{"buzz 2 2000"}
        << QStringList{"say 1:2,B", "say 2:2号犯规", "announce", "title 2,B 抢答成功！", "cue 5", "light 2 winner"};
    // A prepare and start while a winner stands do not clear that winner: seat 2 is only timed,
    // from the new start at 5000, giving 1000 ticks, 0'0001".
    QTest::newRow("no new winner without a cancel")
        << started + QStringList{"buzz 1 2000", "prepare", "start 5000"} << QStringList{"buzz 2 6000"}
        << QStringList{"result 2 0'0001\"", "say 2:2,B  0'0001\""};
    // A counter of 999 is one tick before the start at 1000, so the buzz is judged as if it came
    // while prepared.
    QTest::newRow("a buzz that arrived before the start is judged as prepared")
        << three + QStringList{"prepare", "start 1000"} << QStringList{"buzz 2 999"}
        << QStringList{"notice 2", "result 2 犯规", "light 2 foul"};
    // Without a prepare there is no prepared state for the early buzz to fall in, so it gives no
    // outcome at all.
    QTest::newRow("a buzz that arrived before the start of a closed rush is ignored")
        << three + QStringList{"start 1000"} << QStringList{"buzz 2 999"} << QStringList{};
    // The expected order is status 2, a spoken line, all 60 lights, the cleared results of seats 1
    // and 2, the configured title and status -1.
    QTest::newRow("cancel resets lights, results, title and fouls")
        << three + QStringList{"prepare", "buzz 2 20", "start 1000", "buzz 1 2000"} << QStringList{"cancel"}
        << QStringList{"status 2", "say 6"} + allLights({1, 2, 3}) + allResultsCleared({1, 2})
               + QStringList{"title Quiz", "status -1"};
    // After a cancel the next rush starts with no winner, so seat 2 wins, timed from 5000: 1000
    // ticks, 0'0001".
    QTest::newRow("after a cancel a new rush has a new winner")
        << started + QStringList{"buzz 1 2000", "cancel", "prepare", "start 5000"} << QStringList{"buzz 2 6000"}
        << QStringList{"say 1:2,B", "announce", "title 2,B 抢答成功！", "cue 5", "light 2 winner",
                       "result 2 0'0001\"", "say 2:2,B  0'0001\""};
    // Resetting the lights sends all 60 light lines and forgets the winner, so seat 2's buzz wins,
    // still timed from the start at 1000: 2000 ticks, 0'0002".
    QTest::newRow("resetting the lights forgets the winner")
        << started + QStringList{"buzz 1 2000"} << QStringList{"reset", "buzz 2 3000"}
        << allLights({1, 2, 3})
               + QStringList{"say 1:2,B", "announce", "title 2,B 抢答成功！", "cue 5", "light 2 winner",
                             "result 2 0'0002\"", "say 2:2,B  0'0002\""};
    // Freeing every seat turns every light off, and the following buzz from seat 1 then comes from
    // an empty seat and is ignored.
    QTest::newRow("every seat freed at once") << three << QStringList{"free all", "buzz 1 5"} << allLights({});

    // Fouls: a buzz while prepared, by IllegalityType.
    const QStringList prepared = three + QStringList{"prepare"};
    // Illegality values other than 1, 2 and 3 are expected to ignore a buzz while prepared; 0, -1
    // and 7 each check that.
    QTest::newRow("foul ignored (0)") << prepared << QStringList{"illegality 0", "buzz 2 10"} << QStringList{};
    QTest::newRow("foul ignored (-1)") << prepared << QStringList{"illegality -1", "buzz 2 10"} << QStringList{};
    QTest::newRow("foul ignored (7)") << prepared << QStringList{"illegality 7", "buzz 2 10"} << QStringList{};
    // A second foul from the same seat repeats the notice and the light, but the result line is
    // expected only once.
    QTest::newRow("foul recorded (1)") << prepared << QStringList{"illegality 1", "buzz 2 10", "buzz 2 11"}
                                       << QStringList{"notice 2", "result 2 犯规", "light 2 foul", "notice 2",
                                                      "light 2 foul"};
    // With illegality 2 a foul stops the rush: status 3, the countdown stopped, cue 3, a spoken
    // line, the title, then result and light.
    QTest::newRow("foul announced and stops the rush (2)")
        << prepared << QStringList{"illegality 2", "buzz 2 10"}
        << QStringList{"notice 2", "status 3", "stop countdown", "cue 3", "say 2:2,B 犯规!", "announce",
                       "title 2,B 犯规!", "result 2 犯规", "light 2 foul"};
    // After a stopping foul a further countdown step is expected to say and play nothing.
    QTest::newRow("a countdown tick after a stopping foul says nothing")
        << prepared + QStringList{"illegality 2", "buzz 2 10"} << QStringList{"countdown 1"} << QStringList{};
    // The buzz at 1600 came before seat 2's own release at 2000, so it is early, but the rush
    // already has a winner and the foul is only recorded, not stopping anything.
    QTest::newRow("an early buzz handled after the win is recorded and stops nothing")
        << three + QStringList{"illegality 2", "prepare", "start 1000", "buzz 1 1500"}
        << QStringList{"buzz 2 1600 2000"} << QStringList{"notice 2", "result 2 犯规", "light 2 foul"};
    QTest::newRow("a stopped rush ignores later buzzes")
        << prepared + QStringList{"illegality 2", "buzz 2 10"} << QStringList{"buzz 1 20", "buzz 3 30"}
        << QStringList{};
    // Show style 1 puts only the seat number in the stopping foul's title, where style 0 puts the
    // whole user name.
    QTest::newRow("the stopping foul's title by number (style 1)")
        << prepared << QStringList{"illegality 2", "style 1", "buzz 3 10"}
        << QStringList{"notice 3", "status 3", "stop countdown", "cue 3", "say 2:3,C 犯规!", "announce",
                       "title 3 犯规!", "result 3 犯规", "light 3 foul"};
    // Show style 5 sends no title outcome; every other outcome of the stopping foul stays the
    // same.
    QTest::newRow("the stopping foul leaves the title (style 5)")
        << prepared << QStringList{"illegality 2", "style 5", "buzz 3 10"}
        << QStringList{"notice 3", "status 3", "stop countdown", "cue 3", "say 2:3,C 犯规!", "announce",
                       "result 3 犯规", "light 3 foul"};
}

void TestReferee::sequences()
{
    // Setup builds the state the case starts from; only the outcomes of the commands are compared.
    QFETCH(QStringList, setup);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, expected);
    Settings settings;
    RushReferee referee(settings);
    run(referee, settings, setup);
    const QStringList got = run(referee, settings, commands);
    // Prints the whole list of outcomes on a mismatch, since QCOMPARE on string lists may not show
    // every line that differs.
    if (got != expected)
        qInfo().noquote() << "got:\n  " + got.join(QStringLiteral("\n  "));
    QCOMPARE(got, expected);
}

// The contest rules: clocks, judging, second chance, early-buzz lockout, teams and points. A
// second is 10,000,000 ticks.
void TestReferee::contest_data()
{
    // Buzz window, answer clock and judging outcomes depend on counters, so these rows mix timing
    // ticks with commands; at 10,000,000 ticks a second, one second is 10,000,000 ticks.
    QTest::addColumn<QStringList>("setup");    // outcomes not compared
    QTest::addColumn<QStringList>("commands"); // outcomes compared
    QTest::addColumn<QStringList>("expected");

    const QStringList three{"take 1 1,A", "take 2 2,B", "take 3 3,C"};
    const QStringList started = three + QStringList{"prepare", "start 1000"};
    // The five outcomes expected when seat 2 wins with style 0, reused by the lockout and
    // second-chance rows.
    const QStringList bWins{"say 1:2,B", "announce", "title 2,B 抢答成功！", "cue 5", "light 2 winner"};

    // Buzz window.
    QTest::newRow("buzz window: its last 5 seconds on the title, then the rush closes")
        << QStringList{"window 10"} + started
        << QStringList{"tick 40001000", "tick 50001000", "tick 50002000", "tick 60001000", "tick 100001000",
                       "buzz 1 100002000", "tick 110000000"}
        << QStringList{"title 抢答剩余 5 秒", "title 抢答剩余 4 秒", "status 2", "say 2:时间到", "announce",
                       "cue 6",         "title 时间到"};
    // Once every contestant is timed the rush is closed, so later ticks inside the window send
    // neither a title nor a time-up line.
    QTest::newRow("buzz window: a winner stops it")
        << QStringList{"window 10"} + started + QStringList{"buzz 1 2000", "buzz 2 3000", "buzz 3 4000"}
        << QStringList{"tick 60001000", "tick 100001000"} << QStringList{};
    // Without a window setting no tick ever closes the rush, even one far past any window length.
    QTest::newRow("buzz window off: the ticks do nothing") << started << QStringList{"tick 999999999"}
                                                           << QStringList{};
    // A tick during the countdown, before any start, gives nothing; from the start at 200,000,000
    // the 1 s window has 1 s left at 0.5 s and ends at 210,000,000, exactly one second later.
    QTest::newRow("buzz window expiring during a countdown counts from the start")
        << QStringList{"window 1"} + three + QStringList{"prepare", "countdown 2"}
        << QStringList{"tick 100000000", "start 200000000", "tick 205000000", "tick 210000000"}
        << QStringList{"cue 2",  "release 0",    "status 1", "title 抢答剩余 1 秒", "status 2", "say 2:时间到",
                       "announce", "cue 6", "title 时间到"};

    // Early-buzz lockout (IllegalityType 3): 250 ms is 2,500,000 ticks.
    const QStringList lockPrepared = QStringList{"illegality 3"} + three + QStringList{"prepare"};
    // The second early buzz gives nothing more; after the start at 1000, 2,500,999 is 2,499,999
    // ticks, one tick short of 250 ms, so it is held back, while 2,501,000 is exactly 2,500,000
    // ticks and wins as 0'2500".
    QTest::newRow("lockout: an early buzz holds its buzzer back for 250 ms after the start")
        << lockPrepared
        << QStringList{"buzz 2 10", "buzz 2 20", "start 1000", "buzz 2 2500999", "buzz 2 2501000"}
        << QStringList{"say 2:2,B 提前抢答，锁定", "light 2 foul", "cue 2", "release 0", "status 1"} + bWins
               + QStringList{"result 2 0'2500\"", "say 2:2,B  0'2500\""};
    // Seat 2's buzz at 1500 is 500 ticks into its lockout and gives nothing; seat 1 then wins
    // after 1000 ticks, 0'0001".
    QTest::newRow("lockout: the others rush on")
        << lockPrepared + QStringList{"buzz 2 10", "start 1000"} << QStringList{"buzz 2 1500", "buzz 1 2000"}
        << QStringList{"say 1:1,A", "announce", "title 1,A 抢答成功！", "cue 5", "light 1 winner",
                       "result 1 0'0001\"", "say 2:1,A  0'0001\""};
    // The lockout notice comes between two countdown steps and the countdown goes on; seat 2's
    // buzz at 3,001,000 is 3,000,000 ticks after the start, past the 2,500,000-tick lockout, and
    // wins as 0'3000".
    QTest::newRow("lockout with countdown: the countdown goes on")
        << lockPrepared << QStringList{"countdown 2", "buzz 2 10", "countdown 1", "start 1000", "buzz 2 3001000"}
        << QStringList{"say 5:2", "cue 4", "say 2:2,B 提前抢答，锁定", "light 2 foul", "say 5:1", "cue 4", "cue 2",
                       "release 0", "status 1"}
               + bWins + QStringList{"result 2 0'3000\"", "say 2:2,B  0'3000\""};
    // Counted from seat 2's release at 2000, the buzz at 2,501,500 is 2,499,500 ticks later, 500
    // ticks short of the lockout, so nothing happens, though it is past 250 ms after the start.
    QTest::newRow("lockout counts from the buzzer's own release")
        << lockPrepared + QStringList{"buzz 2 10", "start 1000"} << QStringList{"buzz 2 2501500 2000"}
        << QStringList{};
    // A buzz at 1500 before seat 2's own release at 2000 locks it; the buzz at 2000 is 0 ticks
    // after that release, still inside the lockout, and gives nothing.
    QTest::newRow("lockout: a buzz before its own release locks too")
        << lockPrepared + QStringList{"start 1000"} << QStringList{"buzz 2 1500 2000", "buzz 2 2000 2000"}
        << QStringList{"say 2:2,B 提前抢答，锁定", "light 2 foul"};
    // With a lockout of 0 ms a buzz at the start's own counter is already allowed and wins as
    // 0'0000".
    QTest::newRow("lockout of 0 ms holds back nothing")
        << QStringList{"lockout 0"} + lockPrepared + QStringList{"buzz 2 10", "start 1000"}
        << QStringList{"buzz 2 1000"} << bWins + QStringList{"result 2 0'0000\"", "say 2:2,B  0'0000\""};
    // The cancel between questions drops the lockout, so the early buzzer can win the next rush at
    // once.
    QTest::newRow("lockout ends with the question")
        << lockPrepared + QStringList{"buzz 2 10", "cancel", "prepare", "start 1000"} << QStringList{"buzz 2 1000"}
        << bWins + QStringList{"result 2 0'0000\"", "say 2:2,B  0'0000\""};

    // Judging.
    const QStringList bWon = started + QStringList{"buzz 2 2000"};
    // The second acceptance gives nothing, and after the status moves to 2 seat 1's buzz is
    // ignored.
    QTest::newRow("accepted: points, the line, and the rush closes")
        << bWon << QStringList{"judge yes 9000", "judge yes 9000", "buzz 1 10000"}
        << QStringList{"say 2:2,B 正确", "score 2,B 10 (2)", "status 2"};
    // A rejection without second chance keeps the rush open, so seat 1 is still timed: 10,000
    // minus the start at 1000 is 9000 ticks, 0'0009".
    QTest::newRow("rejected without second chance: only the points and the line")
        << QStringList{"points 10 -5"} + bWon << QStringList{"judge no 9000", "buzz 1 10000"}
        << QStringList{"say 2:2,B 错误", "score 2,B -5 (2)", "result 1 0'0009\"", "say 2:1,A  0'0009\""};
    // Judging needs a winner; with none, both judgements give no outcome.
    QTest::newRow("judging with no winner does nothing") << started << QStringList{"judge yes 9000", "judge no 9000"}
                                                         << QStringList{};
    QTest::newRow("judging after cancel does nothing")
        << bWon + QStringList{"cancel"} << QStringList{"judge yes 9000", "judge no 9000"} << QStringList{};
    // The rush closed itself when all three were timed, yet the winner can still be accepted; no
    // further status line is expected.
    QTest::newRow("judging after the rush closed by itself")
        << bWon + QStringList{"buzz 1 3000", "buzz 3 4000"} << QStringList{"judge yes 9000"}
        << QStringList{"say 2:2,B 正确", "score 2,B 10 (2)"};

    // Second chance.
    const QStringList reopenedWithoutB{"title Quiz", "cue 2", "release 0", "status 1", "say 2:2,B 已锁定"};
    // The rejection clears seat 1's time and the winner's result, the rejected seat stays fouled
    // and the others go on; the reopened rush counts from the judgement at 9000, so seat 3 at
    // 12,000 gets 3000 ticks, 0'0003", while seat 2's buzz is ignored.
    QTest::newRow("second chance: the rush reopens without the rejected contestant")
        << QStringList{"second chance"} + bWon + QStringList{"buzz 1 3000"}
        << QStringList{"judge no 9000", "buzz 2 10000", "buzz 3 12000"}
        << QStringList{"say 2:2,B 错误", "score 2,B 0 (2)", "result 1 ", "light 1 on", "result 2 ", "light 2 foul",
                       "light 3 on"}
               + reopenedWithoutB
               + QStringList{"say 1:3,C", "announce", "title 3,C 抢答成功！", "cue 5", "light 3 winner",
                             "result 3 0'0003\"", "say 2:3,C  0'0003\""};
    // Seat 1 at 13,000 is 4000 ticks after the reopening at 9000, 0'0004", and with seat 2 shut
    // out and seat 3 timed the rush closes.
    QTest::newRow("second chance: the reopened rush closes when everyone left is timed")
        << QStringList{"second chance"} + bWon + QStringList{"judge no 9000", "buzz 3 12000"}
        << QStringList{"buzz 1 13000"} << QStringList{"result 1 0'0004\"", "say 2:1,A  0'0004\"", "status 2"};
    // With two contestants the second rejection leaves nobody to reopen for, so both lights stay
    // fouled, the title returns and the status goes to 2 without a new start.
    QTest::newRow("second chance: nobody left closes the question")
        << QStringList{"second chance", "take 1 1,A", "take 2 2,B", "prepare", "start 1000", "buzz 2 2000",
                       "judge no 3000", "buzz 1 4000"}
        << QStringList{"judge no 5000", "buzz 1 6000"}
        << QStringList{"say 2:1,A 错误", "score 1,A 0 (1)", "result 1 ", "light 1 foul", "light 2 foul", "title Quiz",
                       "status 2"};
    // The judgement at 50,000,000 restarts the 10 s window: 100,000,000 is 5 s later, showing 5
    // seconds left, and 150,000,000 is 10 s later, closing it.
    QTest::newRow("second chance: the buzz window runs again from the reopening")
        << QStringList{"second chance", "window 10"} + bWon + QStringList{"judge no 50000000"}
        << QStringList{"tick 100000000", "tick 150000000"}
        << QStringList{"title 抢答剩余 5 秒", "status 2", "say 2:时间到", "announce", "cue 6", "title 时间到"};
    // Accepting the second-chance winner ends the question: status 2, and later buzzes give
    // nothing.
    QTest::newRow("second chance: an accept ends it")
        << QStringList{"second chance"} + bWon + QStringList{"judge no 9000", "buzz 3 12000"}
        << QStringList{"judge yes 20000", "buzz 1 30000"} << QStringList{"say 2:3,C 正确", "score 3,C 10 (3)", "status 2"};
    // A new question lets the rejected contestant buzz again, timed from the start at 20,000: 1000
    // ticks, 0'0001".
    QTest::newRow("second chance: a new question forgets who was rejected")
        << QStringList{"second chance"} + bWon + QStringList{"judge no 9000", "cancel", "prepare", "start 20000"}
        << QStringList{"buzz 2 21000"} << bWins + QStringList{"result 2 0'0001\"", "say 2:2,B  0'0001\""};

    // Teams.
    const QStringList four = three + QStringList{"take 4 4,D"};
    // Seat 2 shares seat 1's team and is ignored; seat 4 at 4000 is 3000 ticks, 0'0003", after
    // which no one is left who may buzz, so the status goes to 2 and seat 3's buzz gives nothing.
    QTest::newRow("team lockout: a teammate's buzz is ignored, the rush closes without it")
        << QStringList{"teams 1-2:红队;3-4:蓝队", "team lockout"} + four + QStringList{"prepare", "start 1000", "buzz 1 2000"}
        << QStringList{"buzz 2 3000", "buzz 4 4000", "buzz 3 5000"}
        << QStringList{"result 4 0'0003\"", "say 2:4,D  0'0003\"", "status 2"};
    // Without team lockout seat 2 is timed like anyone: 3000 minus 1000 is 2000 ticks, 0'0002".
    QTest::newRow("without team lockout teammates buzz as anyone")
        << QStringList{"teams 1-2:红队"} + three + QStringList{"prepare", "start 1000", "buzz 1 2000"}
        << QStringList{"buzz 2 3000"} << QStringList{"result 2 0'0002\"", "say 2:2,B  0'0002\""};
    // Rejecting seat 1 shuts out its whole team and, with team lockout, also seat 4 whose teammate
    // seat 3 had buzzed; only seat 3 may buzz again and wins after 2000 ticks from the reopening
    // at 9000; rejecting it as well shuts every seat and closes the question.
    QTest::newRow("second chance with team lockout: the rejected team and each team's other members wait")
        << QStringList{"teams 1-2:红队;3-4:蓝队", "team lockout", "second chance"} + four
               + QStringList{"prepare", "start 1000", "buzz 1 2000", "buzz 3 3000"}
        << QStringList{"judge no 9000", "buzz 2 10000", "buzz 4 10000", "buzz 3 11000", "judge no 20000"}
        << QStringList{"say 2:1,A 错误", "score 红队 0 (1)", "result 1 ", "light 1 foul", "light 2 foul",
                       "result 3 ", "light 3 on", "light 4 foul", "title Quiz", "cue 2", "release 0", "status 1",
                       "say 2:1,A 已锁定", "say 2:2,B 已锁定", "say 2:4,D 已锁定", "say 1:3,C", "announce",
                       "title 3,C 抢答成功！", "cue 5", "light 3 winner", "result 3 0'0002\"", "say 2:3,C  0'0002\"",
                       "status 2", "say 2:3,C 错误", "score 蓝队 0 (3)", "light 1 foul", "light 2 foul",
                       "result 3 ", "light 3 foul", "light 4 foul", "title Quiz", "status 2"};

    // Points.
    QTest::newRow("a team's members score together")
        << QStringList{"teams 1-2:红队"} + bWon + QStringList{"judge yes 3000", "cancel", "prepare", "start 5000"}
        << QStringList{"buzz 1 6000", "judge yes 7000"}
        << QStringList{"say 1:1,A", "announce", "title 1,A 抢答成功！", "cue 5", "light 1 winner", "result 1 0'0001\"",
                       "say 2:1,A  0'0001\"", "say 2:1,A 正确", "score 红队 20 (1)", "status 2"};

    // Answer clock.
    QTest::newRow("answer clock: shown at the win, counts down, runs out once")
        << QStringList{"answer 20"} + started
        << QStringList{"buzz 2 2000", "tick 2000", "tick 10002000", "tick 10003000", "tick 200002000", "tick 300000000",
                       "judge no 300000000"}
        << bWins
               + QStringList{"clock 2 20", "say 7:20 2,B", "result 2 0'0001\"", "say 2:2,B  0'0001\"", "say 7:19 2,B",
                             "clock 2 19", "say 7:0 2,B", "clock 2 0 时间到", "cue 7", "clock 2 -1", "say 2:2,B 错误",
                             "score 2,B 0 (2)"};
    // The clock counts whole seconds from the win at 2000: as in the row above, 10,002,000 is 1 s
    // later and shows 19, and 200,002,000 is 20 s later and shows 0 once. Here an acceptance hides
    // it with -1 before the judgement lines.
    QTest::newRow("answer clock: judging stops it")
        << QStringList{"answer 20"} + bWon << QStringList{"judge yes 50000000", "tick 300000000"}
        << QStringList{"clock 2 -1", "say 2:2,B 正确", "score 2,B 10 (2)", "status 2"};
    // A cancel first hides the clock with -1, then sends the usual cancel outcomes; the later tick
    // sends nothing.
    QTest::newRow("answer clock: a cancel hides it")
        << QStringList{"answer 20"} + bWon << QStringList{"cancel", "tick 300000000"}
        << QStringList{"clock 2 -1", "status 2", "say 6"} + allLights({1, 2, 3}) + allResultsCleared({2})
               + QStringList{"title Quiz", "status -1"};
}

void TestReferee::contest()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, expected);
    Settings settings;
    RushReferee referee(settings);
    run(referee, settings, setup);
    const QStringList got = run(referee, settings, commands);
    if (got != expected)
        qInfo().noquote() << "got:\n  " + got.join(QStringLiteral("\n  "));
    QCOMPARE(got, expected);
}

void TestReferee::scoresKeptAndCleared()
{
    Settings settings;
    // Seat 3 alone belongs to a team, so seat 1 scores under its user name and seat 3 under the
    // team name.
    settings.rules.teamOfSeat = parseTeams(QStringLiteral("3:蓝队"));
    RushReferee referee(settings);
    // Scores read back from the record go on from where they were.
    referee.setScores({{QStringLiteral("1,A"), 30}, {QStringLiteral("蓝队"), -5}});
    run(referee, settings, {"take 1 1,A", "take 3 3,C", "prepare", "start 0", "buzz 1 1", "judge yes 2", "cancel",
                            "prepare", "start 10", "buzz 3 11"});
    // Only the first two outcomes are compared, the judgement line and the score line.
    QCOMPARE(run(referee, settings, {"judge yes 12"}).mid(0, 2),
             (QStringList{"say 2:3,C 正确", "score 蓝队 5 (3)"}));
    QCOMPARE(referee.scores(), (QMap<QString, int>{{QStringLiteral("1,A"), 40}, {QStringLiteral("蓝队"), 5}}));
    // Clearing sends one outcome and leaves the score map empty.
    QCOMPARE(run(referee, settings, {"clear scores"}), QStringList{"scores cleared"});
    QVERIFY(referee.scores().isEmpty());
    // Points out of range are held to ±1000.
    settings.rules.pointsCorrect = 5000;
    // The totals were cleared, so a single accepted answer worth 5000 would give 5000; the case
    // expects it held to 1000.
    run(referee, settings, {"cancel", "prepare", "start 20", "buzz 1 21", "judge yes 22"});
    QCOMPARE(referee.scores().value(QStringLiteral("1,A")), 1000);
}

void TestReferee::teams_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("seats"); // seat=team of every seat in a team
    // Ranges join seats to a team, and parts are separated by semicolons.
    QTest::newRow("ranges") << "1-3:红队;4-6:蓝队" << "1=红队 2=红队 3=红队 4=蓝队 5=蓝队 6=蓝队";
    // Blanks around seats, commas and names are dropped, a seat list may mix single seats and
    // ranges.
    QTest::newRow("lists, single seats and blanks") << " 1, 5 ,9-10 : Alpha ; 2:B" << "1=Alpha 2=B 5=Alpha 9=Alpha 10=Alpha";
    // A range given high to low covers the same seats as the low-to-high one.
    QTest::newRow("a range written backwards") << "3-1:A" << "1=A 2=A 3=A";
    QTest::newRow("full-width separators") << "1-2：红队；3：蓝队" << "1=红队 2=红队 3=蓝队";
    // Seat 2 appears in both parts and keeps the team of the first part.
    QTest::newRow("a seat keeps its first team") << "1-2:A;2-3:B" << "1=A 2=A 3=B";
    QTest::newRow("seat 60 is the last") << "59-60:A" << "59=A 60=A";
    // 25 letters are cut to 20.
    QTest::newRow("a name is cut to 20 characters") << "7:" + QString(25, u'N') << "7=" + QString(20, u'N');
    // 19 letters and two characters outside the BMP make 21 characters; the cut keeps 20, dropping
    // the whole last character instead of splitting its pair.
    QTest::newRow("a character beyond the BMP counts once, never cut in two")
        << "7:" + QString(19, u'N') + QStringLiteral("😀😀") << "7=" + QString(19, u'N') + QStringLiteral("😀");
    // Only the first colon, of either width, splits seats from name; later colons stay in the
    // name.
    QTest::newRow("the first colon of either kind ends the seats") << "1：比分:2;2:A：B" << "1=比分:2 2=A：B";
    QTest::newRow("both kinds of semicolon in one value") << "1:A；2:B;3：C" << "1=A 2=B 3=C";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("no name") << "1-3:" << "";
    QTest::newRow("no colon") << "红队" << "";
    QTest::newRow("no seats") << ":红队" << "";
    // A seat outside 1..60 drops its whole part, not just that seat, while other parts still
    // count.
    QTest::newRow("seat 0 leaves out the part") << "0-3:A;4:B" << "4=B";
    QTest::newRow("seat 61 leaves out the part") << "59-61:A;4:B" << "4=B";
    // Parts whose seats are not whole numbers are dropped; the valid part stays.
    QTest::newRow("not a number") << "x:A;1-y:B;2:C" << "2=C";
    // A number too large for an integer drops its part as well.
    QTest::newRow("a huge number") << "99999999999999999999:A" << "";
    QTest::newRow("only separators") << ";;::；：" << "";
}

void TestReferee::teams()
{
    QFETCH(QString, value);
    QFETCH(QString, seats);
    const QStringList teamOfSeat = parseTeams(value);
    QStringList seen;
    // Collects only non-empty entries as "seat=team", so the expected text lists assigned seats in
    // seat order.
    for (int k = 0; k < teamOfSeat.size(); ++k) {
        if (!teamOfSeat.at(k).isEmpty())
            seen << QStringLiteral("%1=%2").arg(k).arg(teamOfSeat.at(k));
    }
    QCOMPARE(seen.join(u' '), seats);
    // The result is either empty, when nothing was parsed, or holds 61 entries, index 0 unused and
    // 1 to 60 for the seats.
    QVERIFY(teamOfSeat.isEmpty() || teamOfSeat.size() == 61);
}

void TestReferee::winnerTitle_data()
{
    QTest::addColumn<int>("showStyle");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QStringList>("title"); // the title outcome, none when empty
    // Style 0 shows the whole user name in the win title.
    QTest::newRow("0 whole name") << 0 << "7,Team A" << QStringList{"title 7,Team A 抢答成功！"};
    QTest::newRow("1 number") << 1 << "7,Team A" << QStringList{"title 7 抢答成功！"};
    // Style 2 shows everything after the first comma, so a team name with its own comma stays
    // whole.
    QTest::newRow("2 team name") << 2 << "7,A,B" << QStringList{"title A,B 抢答成功！"};
    QTest::newRow("2 empty team") << 2 << "7," << QStringList{"title  抢答成功！"};
    // Four GB18030 bytes each: twenty of them run over the 50 bytes.
    const QString party = QString::fromUtf8("\xF0\x9F\x8E\x89");
    // Twelve of them are 48 bytes; a thirteenth would make 52, over the limit, so the cut keeps
    // twelve whole characters.
    QTest::newRow("2 team cut to 50 bytes") << 2 << QStringLiteral("7,") + party.repeated(20)
                                            << QStringList{QStringLiteral("title ") + party.repeated(12)
                                                           + QStringLiteral(" 抢答成功！")};
    // Styles 3 and -1 send no title; the winner's name is still recorded.
    QTest::newRow("3 leaves the title") << 3 << "7,Team A" << QStringList{};
    QTest::newRow("-1 leaves the title") << -1 << "7,Team A" << QStringList{};
}

void TestReferee::winnerTitle()
{
    QFETCH(int, showStyle);
    QFETCH(QString, userName);
    QFETCH(QStringList, title);
    Settings settings;
    settings.style = showStyle;
    RushReferee referee(settings);
    // The user name is passed whole after "take 7", so names with spaces reach the referee
    // unchanged.
    run(referee, settings, {"take 7 " + userName, "prepare", "start 0"});
    const QStringList got = run(referee, settings, {"buzz 7 1"});
    QStringList titles;
    for (const QString &line : got) {
        if (line.startsWith(u"title "))
            titles << line;
    }
    QCOMPARE(titles, title);
    // Whatever the show style, the recorded winner name is the whole user name.
    QCOMPARE(referee.winnerName(), userName);
}

void TestReferee::settingsReadAtTheMomentOfUse()
{
    // A change between two events takes effect at the next one, not at the next rush.
    Settings settings;
    RushReferee referee(settings);
    run(referee, settings, {"take 1 1,A", "take 2 2,B", "prepare"});
    // The referee is already prepared; changing illegality to 0 before the buzz means the foul is
    // ignored.
    settings.illegality = 0;
    QCOMPARE(run(referee, settings, {"buzz 1 1"}), QStringList{});
    // Switching back to 1 before the next buzz makes that buzz a foul again in the same rush.
    settings.illegality = 1;
    QCOMPARE(run(referee, settings, {"buzz 1 2"}).first(), QStringLiteral("notice 1"));
    settings.titleText = QStringLiteral("第二题");
    // The title set just before the cancel is the one the cancel sends.
    QVERIFY(run(referee, settings, {"cancel"}).contains(QStringLiteral("title 第二题")));
}

void TestReferee::admission_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // The expected seat is 0 whenever the second name is refused.
    QTest::addColumn<int>("seat"); // of the second; 0 refused
    QTest::newRow("free number") << "1,A" << "2,B" << 2;
    // The number is already taken by the first contestant, so a different team cannot have it.
    QTest::newRow("same number, other team") << "5,A" << "5,B" << 0;
    // The first contestant takes seat 3 with a team name containing "&5,"; the case expects seat 5
    // still to be free.
    QTest::newRow("team name holding &5,") << "3,x&5,y" << "5,B" << 5;
    // A leading zero is refused, so the number must be written as plain digits.
    QTest::newRow("leading zero refused") << "1,A" << "07,A" << 0;
    QTest::newRow("empty team name") << "1,A" << "2," << 2;
    // A name without a comma has no number part and is refused.
    QTest::newRow("no comma") << "1,A" << "2" << 0;
    QTest::newRow("empty number") << "1,A" << ",Alpha" << 0;
    QTest::newRow("number 0") << "1,A" << "0,A" << 0;
    QTest::newRow("number 61") << "1,A" << "61,A" << 0;
    QTest::newRow("number 60") << "1,A" << "60,A" << 60;
    // A plus sign, like a leading blank, makes the number part invalid.
    QTest::newRow("signed") << "1,A" << "+2,A" << 0;
    QTest::newRow("blank in number") << "1,A" << " 2,A" << 0;
    QTest::newRow("not a number") << "1,A" << "x,A" << 0;
    QTest::newRow("huge") << "1,A" << "99999999999999999999,A" << 0;
    // The same user name cannot sit twice, whatever number it gives.
    QTest::newRow("same name, other seat") << "3,Team Ä" << "3,Team Ä" << 0;
    QTest::newRow("same name in other Latin case") << "3,Team Ä" << "3,TEAM Ä" << 0;
    // Case folding covers only A to Z: "Ä" and "ä" differ, so the second name counts as new and
    // gets seat 4.
    QTest::newRow("only A to Z fold") << "3,Team Ä" << "4,team ä" << 4;
    QTest::newRow("same team, other number") << "3,Team" << "4,Team" << 4;
    QTest::newRow("team of 20 characters") << "1,A" << QStringLiteral("2,") + QString(20, u'W') << 2;
    // The team part may hold at most 20 characters; 21 is refused.
    QTest::newRow("team of 21 characters") << "1,A" << QStringLiteral("2,") + QString(21, u'W') << 0;
    // The limit counts characters, not bytes: 20 of these are admitted.
    QTest::newRow("20 chinese characters") << "1,A" << QStringLiteral("2,") + QString(20, QChar(0x961F)) << 2;
    // Names holding line breaks, tabs, nul, a direction override or a replacement character are
    // refused.
    QTest::newRow("line break forging a winner line") << "1,A" << "11,\n3,Real" << 0;
    QTest::newRow("carriage return") << "1,A" << "11,A\rB" << 0;
    QTest::newRow("tab") << "1,A" << "11,A\tB" << 0;
    QTest::newRow("nul") << "1,A" << QStringLiteral("11,A") + QChar(0) + QStringLiteral("B") << 0;
    QTest::newRow("right-to-left override") << "1,A" << QStringLiteral("11,A") + QChar(0x202E) << 0;
    QTest::newRow("mangled in transit") << "1,A" << QStringLiteral("11,A") + QChar::ReplacementCharacter << 0;
}

void TestReferee::admission()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, seat);
    Settings settings;
    RushReferee referee(settings);
    // The first name must be admitted, else the second case would test nothing.
    const int firstSeat = referee.admit(first);
    QVERIFY(firstSeat > 0);
    // Admitting only returns a seat; the seat is taken by this separate call.
    referee.seatTaken(firstSeat, first);
    QCOMPARE(referee.admit(second), seat);
    // Admission alone takes no seat.
    QCOMPARE(referee.contestants(), 1);
}

void TestReferee::seatsAndState()
{
    Settings settings;
    RushReferee referee(settings);
    // A new referee starts closed.
    QCOMPARE(referee.state(), RushStateCode::Closed);
    run(referee, settings, {"take 9 9,Nine", "take 4 4,Four"});
    QCOMPARE(referee.contestants(), 2);
    // Seat 9 is taken, so another name asking for it is refused.
    QCOMPARE(referee.admit(QStringLiteral("9,Other")), 0);
    run(referee, settings, {"free 9"});
    // A freed number may be taken again, with an empty result.
    QCOMPARE(referee.admit(QStringLiteral("9,Other")), 9);
    // The buzz while prepared at counter 1 fouls seat 4; the following start leaves the state
    // Started and the seat Fouled with its foul result.
    run(referee, settings, {"prepare", "buzz 4 1", "start 100"});
    QCOMPARE(referee.state(), RushStateCode::Started);
    QCOMPARE(referee.seat(4), SeatState::Fouled);
    QCOMPARE(referee.result(4), QStringLiteral("犯规"));
    // With seat 9 freed, seat 4 is the only contestant, so its winning buzz also times everyone
    // and closes the rush.
    run(referee, settings, {"cancel", "prepare", "start 100", "buzz 4 200"});
    QCOMPARE(referee.winnerName(), QStringLiteral("4,Four"));
    QCOMPARE(referee.seat(4), SeatState::Connected);
    QCOMPARE(referee.state(), RushStateCode::Closed);
    QCOMPARE(referee.buzzCount(), 1);
    // The start counter is the one passed to the last start, 100.
    QCOMPARE(referee.startCounter(), 100);
    run(referee, settings, {"take 9 9,Other"});
    // The seat taken again shows no result from its former holder.
    QCOMPARE(referee.result(9), QString());
    QCOMPARE(referee.userName(9), QStringLiteral("9,Other"));
    // A seat number outside 1..60 reads as not connected.
    QCOMPARE(referee.seat(61), SeatState::NotConnected);
}

namespace {

// The rush record's events of a run of commands, one line each.
QStringList recordOf(const QStringList &commands, int illegality = 1)
{
    // Each call builds its own settings and referee, so rows share no state.
    Settings settings;
    settings.illegality = illegality;
    RushReferee referee(settings);
    QStringList events;
    // Turns each record event into one line; only the fields that event kind carries are printed.
    referee.setRecordSink([&events](const RushRecordEvent &e) {
        switch (e.kind) {
        case RushRecordEvent::Kind::Began: events << QStringLiteral("began"); break;
        case RushRecordEvent::Kind::Released: events << QStringLiteral("released"); break;
        case RushRecordEvent::Kind::Entry:
            // Entry lines read "entry SEAT NAME RESULT MICROS", then " winner" or " foul" and "
            // tie" when flagged; a foul has 0 micros.
            events << QStringLiteral("entry %1 %2 %3 %4%5")
                          .arg(e.seat)
                          .arg(e.userName, e.result)
                          .arg(e.micros)
                          .arg(e.winner ? QStringLiteral(" winner") : e.foul ? QStringLiteral(" foul") : QString()) +
                          (e.tieWithPrevious ? QStringLiteral(" tie") : QString());
            break;
        case RushRecordEvent::Kind::Ended: events << QStringLiteral("ended ") + e.outcome; break;
        case RushRecordEvent::Kind::Judged:
            // Judgement lines read "judged SEAT NAME yes|no POINTS SCORER=TOTAL".
            events << QStringLiteral("judged %1 %2 %3 %4 %5=%6")
                          .arg(e.seat)
                          .arg(e.userName, e.correct ? QStringLiteral("yes") : QStringLiteral("no"))
                          .arg(e.points)
                          .arg(e.scorer)
                          .arg(e.total);
            break;
        }
    });
    run(referee, settings, commands);
    return events;
}

} // namespace

void TestReferee::recordEvents_data()
{
    QTest::addColumn<int>("illegality");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("expected");
    const QStringList two{"take 1 1,A", "take 2 2,B"};
    // A tick is 0.1 µs: a buzz 1,234,567 ticks after its release came 123,456 µs after it, and
    // is announced to 0.1 ms as 0'1235".
    QTest::newRow("every contestant timed: closed")
        << 1 << two + QStringList{"prepare", "start 1000", "buzz 2 1235567", "buzz 1 2001000 1500"}
        << QStringList{"began", "released", "entry 2 2,B 0'1235\" 123456 winner", "entry 1 1,A 0'2000\" 199950",
                       "ended closed"};
    // A cancel after the win ends the record with "cancelled"; the loser who never buzzed gets no
    // entry.
    QTest::newRow("cancelled half-way")
        << 1 << two + QStringList{"prepare", "start 1000", "buzz 2 1235567", "cancel"}
        << QStringList{"began", "released", "entry 2 2,B 0'1235\" 123456 winner", "ended cancelled"};
    // A rush cancelled before its start records a begin and an end, but no release.
    QTest::newRow("cancelled before the start") << 1 << two + QStringList{"prepare", "cancel"}
                                                << QStringList{"began", "ended cancelled"};
    // A second prepare ends the open rush as cancelled and begins a new one.
    QTest::newRow("prepared again before it ended")
        << 1 << two + QStringList{"prepare", "prepare"} << QStringList{"began", "ended cancelled", "began"};
    // The foul while prepared is entered before the release; seat 2 at 11,000 is 10,000 ticks
    // after the start, 1000 µs, 0'0010".
    QTest::newRow("a recorded foul, then the rush")
        << 1 << two + QStringList{"prepare", "buzz 1 500", "start 1000", "buzz 2 11000", "cancel"}
        << QStringList{"began", "entry 1 1,A 犯规 0 foul", "released", "entry 2 2,B 0'0010\" 1000 winner",
                       "ended cancelled"};
    // With illegality 2 the stopping foul gives the end reason, and the later cancel records
    // nothing more.
    QTest::newRow("a foul that stops the rush")
        << 2 << two + QStringList{"prepare", "buzz 1 500", "cancel"}
        << QStringList{"began", "entry 1 1,A 犯规 0 foul", "ended stopped by foul"};
    // A start without a prepare still records a begin before the release.
    QTest::newRow("started without a prepare") << 1 << two + QStringList{"start 1000", "cancel"}
                                               << QStringList{"began", "released", "ended cancelled"};
    // With no rush open, a cancel records nothing.
    QTest::newRow("a cancel between rushes records nothing") << 1 << two + QStringList{"cancel"} << QStringList{};
    // The host tells arrivals apart to 1 µs (10 ticks here): 0.5 µs apart is a tie, 1 µs is not.
    QTest::newRow("arrivals closer than the host can tell apart")
        << 1 << two + QStringList{"prepare", "start 1000", "buzz 2 1001000", "buzz 1 1001005"}
        << QStringList{"began", "released", "entry 2 2,B 0'1000\" 100000 winner", "entry 1 1,A 0'1000\" 100000 tie",
                       "ended closed"};
    // Under lockout the early buzz is entered as a foul, and the later buzz at 5,001,000 is
    // 5,000,000 ticks, 500,000 µs, so the same seat gets a timed winning entry too.
    QTest::newRow("an early buzz under lockout is recorded as a foul, the later buzz timed")
        << 3 << two + QStringList{"prepare", "buzz 1 500", "start 1000", "buzz 1 5001000", "cancel"}
        << QStringList{"began", "entry 1 1,A 犯规 0 foul", "released", "entry 1 1,A 0'5000\" 500000 winner",
                       "ended cancelled"};
    // A 1 s window closes the rush at the tick 2 s after start, recorded with its own end reason.
    QTest::newRow("the buzz window closes the rush") << 1 << QStringList{"window 1"} + two + QStringList{"prepare", "start 1000", "tick 20000000"}
                                                     << QStringList{"began", "released", "ended time up"};
    // The rejection records a judgement, then ends the rush; the second chance begins and releases
    // a new rush, and seat 1 at 30,000 is 10,000 ticks after the reopening at 20,000, 1000 µs.
    QTest::newRow("judgements; a rejected turn ends and the second chance is a rush of its own")
        << 1
        << QStringList{"second chance", "points 10 -5"} + two
               + QStringList{"prepare", "start 1000", "buzz 2 11000", "judge no 20000", "buzz 1 30000", "judge yes 40000"}
        << QStringList{"began", "released", "entry 2 2,B 0'0010\" 1000 winner", "judged 2 2,B no -5 2,B=-5",
                       "ended wrong answer", "began", "released", "entry 1 1,A 0'0010\" 1000 winner",
                       "ended closed", "judged 1 1,A yes 10 1,A=10"};
    // Seat 1 at 1,001,010 is 1,000,010 ticks after start, 100,001 µs, one microsecond behind the
    // winner, so no tie is marked.
    QTest::newRow("arrivals just far enough apart")
        << 1 << two + QStringList{"prepare", "start 1000", "buzz 2 1001000", "buzz 1 1001010"}
        << QStringList{"began", "released", "entry 2 2,B 0'1000\" 100000 winner", "entry 1 1,A 0'1000\" 100001",
                       "ended closed"};
}

void TestReferee::recordEvents()
{
    QFETCH(int, illegality);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, expected);
    QCOMPARE(recordOf(commands, illegality), expected);
}

void TestReferee::photoFinish_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("rows"); // place seat name result gap [winner|foul]
    const QStringList three{"take 1 1,A", "take 2 2,B", "take 3 3,C"};
    // The winner at 1,001,000 took 1,000,000 ticks; seat 1 at 1,124,000 took 1,123,000 ticks,
    // 123,000 more, which is 12.3 ms; seat 2 took 3,000,000 ticks, 2,000,000 more, 200.0 ms.
    QTest::newRow("order of arrival, gaps to the winner")
        << three + QStringList{"prepare", "start 1000", "buzz 3 1001000", "buzz 1 1124000", "buzz 2 3001000"}
        << QStringList{"1 3 3,C 0'1000\"  winner", "2 1 1,A 0'1123\" +12.3 ms", "3 2 2,B 0'3000\" +200.0 ms"};
    // Seat 2 released at 2000 and buzzing at 1,002,000 took the same 1,000,000 ticks as the
    // winner, so its gap is +0.0 ms, and no tie is marked though the times match.
    QTest::newRow("each timed from its own release")
        << three + QStringList{"prepare", "start 1000", "buzz 1 1001000", "buzz 2 1002000 2000"}
        << QStringList{"1 1 1,A 0'1000\"  winner", "2 2 2,B 0'1000\" +0.0 ms"};
    // A foul row comes after the timed rows, with place 0, no gap and the foul mark.
    QTest::newRow("fouls after the timed buzzes")
        << three + QStringList{"prepare", "buzz 2 500", "start 1000", "buzz 1 2001000"}
        << QStringList{"1 1 1,A 0'2000\"  winner", "0 2 2,B 犯规  foul"};
    // Seat 1 is 4 ticks, 0.4 µs, behind the winner, which the host cannot tell apart, so both rows
    // are marked as a tie.
    QTest::newRow("a tie marks both rows")
        << three + QStringList{"prepare", "start 1000", "buzz 3 1001000", "buzz 1 1001004", "buzz 2 2001000"}
        << QStringList{"1 3 3,C 0'1000\"  winner tie", "2 1 1,A 0'1000\" +0.0 ms tie", "3 2 2,B 0'2000\" +100.0 ms"};
    // A new prepare starts a fresh strip, so the earlier rush's rows are gone.
    QTest::newRow("a new rush starts a new strip")
        << three + QStringList{"prepare", "start 1000", "buzz 1 2001000", "cancel", "prepare"} << QStringList{};
}

void TestReferee::photoFinish()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, rows);
    Settings settings;
    RushReferee referee(settings);
    PhotoFinish finish;
    // The strip takes the record events as they happen, so it sees every event the commands cause.
    referee.setRecordSink([&finish](const RushRecordEvent &e) { finish.take(e); });
    run(referee, settings, commands);
    QStringList seen;
    // Rows read "place seat name result gap mark tie"; a winner's gap is empty, so the spacing
    // varies.
    for (const PhotoFinishRow &r : finish.rows())
        seen << QStringLiteral("%1 %2 %3 %4 %5%6")
                    .arg(r.place)
                    .arg(r.seat)
                    .arg(r.userName, r.result, r.gap)
                    .arg(r.winner ? QStringLiteral("winner") : r.foul ? QStringLiteral("foul") : QString())
                    .append(r.tie ? QStringLiteral(" tie") : QString())
                    .simplified();
    // Both sides are simplified so that the blanks left by empty gaps and marks do not matter in
    // the comparison.
    for (QString &r : rows)
        r = r.simplified();
    QCOMPARE(seen, rows);
}

QTEST_GUILESS_MAIN(TestReferee)
#include "tst_referee.moc"
