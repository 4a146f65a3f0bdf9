/*
 * Tests the rushload load program: its option parser, its statistics helpers, its contestant runs
 * and its attack runs, the last two against a real host service on loopback, and finally the built
 * program as a child process. Host builds a HostCore on a temporary ini file with a stepping
 * clock, so the host's elapsed times differ from buzz to buzz whatever the machine does. Run wraps
 * a LoadRun and keeps its log and problem lines. Each test starts a run, drives rushes through
 * RushControl and checks the LoadSummary against what the host recorded. Host and run share this
 * thread's event loop, so every wait must spin it (QTRY, qWait, signal spies) for either side to
 * move on.
 */
#include "Clock.h"
#include "FakeConsole.h"
#include "IniFile.h"
#include "LoadAttack.h"
#include "LoadContestant.h"
#include "LoadOptions.h"
#include "LoadRun.h"
#include "LoadSummary.h"
#include "RushControl.h"
#include "RushIni.h"
#include "HostCore.h"
#include "ScriptedDialogs.h"
#include "SignalWatcher.h"
#include "TServerDM.h"
#include "TestContestant.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// A host clock that moves on by a fixed step at every reading, so that every buzz the host
// times gets a different, known elapsed time whatever the wall clock does.
class SteppingClock final : public Clock
{
public:
    // A billion ticks per second, so each tick of counter() counts as one nanosecond to the host.
    std::int64_t frequency() const override { return 1'000'000'000; }
    // Each reading adds 123,456,700 ticks, i.e. 123.4567 ms at this frequency. Two readings taken
    // back to back therefore still differ by that step, and the number of readings between two
    // buzzes decides how far apart their times are.
    std::int64_t counter() const override { return m_counter += 123'456'700; }

private:
    // Mutable because counter() is const yet has to advance on every call.
    mutable std::int64_t m_counter = 0;
};

// A real host service on loopback with its rush control, as the quiz master drives it.
struct Host
{
    // Port 0 lets the service take any free port, which port() then reports. retryWaitsForTheHost
    // passes a fixed port so the host comes up where a run is already trying to connect. The
    // initialiser list relies on the declaration order below: dir, ini, console, clock and timer
    // are built before core, and service and rush refer into core after it exists.
    explicit Host(quint16 port = 0)
        : ini(dir.filePath(QStringLiteral("Rush.ini"))), core(ini, console, clock, port, timer),
          service(core.service()), rush(core.rush)
    {
        core.setLocalAddressLookup([](QString &a) {
            a = QStringLiteral("127.0.0.1");
            return true;
        });
        // Written before ToggleService so that the service reads this address when it starts.
        RushIni::write(ini, RushIni::IpAddress, QStringLiteral("127.0.0.1"));
        // Starts the service; port() and the tests' connections depend on it listening from here
        // on.
        core.ToggleService();
    }

    quint16 port() const { return service.serverPort(); }

    // Prepare comes before start, as in the quiz master's own order;
    // eachBuzzesOncePerRushAndFastestWins shows that contestants do not buzz on prepare alone.
    void startRush()
    {
        rush.act_prepareExecute();
        rush.act_startExecute();
    }

    // Scans the service's user rows for the name and returns its ApplicationName, the field the
    // tests compare with the host's elapsed-time text. "<no row>" tells a missing row apart from a
    // row whose result is empty, as in cancelDropsThePendingBuzz.
    QString result(const QString &userName) const
    {
        for (const UserRow &row : service.UserDataSet.rows()) {
            if (row.Username == userName)
                return row.ApplicationName;
        }
        return QStringLiteral("<no row>");
    }

    // Sorted so that comparisons do not depend on the order rows were added. Empty names are kept,
    // and the attack test allows for them.
    QStringList userNames() const
    {
        QStringList out;
        for (const UserRow &row : service.UserDataSet.rows())
            out << row.Username;
        out.sort();
        return out;
    }

    // Declaration order is construction order: the temporary directory must exist before ini takes
    // its file path.
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    IniFile ini;
    FakeConsole console;
    SteppingClock clock;
    QTimer timer;
    // Built from ini, console, clock and timer, all declared above it, so they exist when it is
    // constructed.
    HostCore core;
    TServerDM &service;
    RushControl &rush;
    // Initialised after core, so core.referee() is called on a constructed object.
    RushReferee &referee = core.referee();
};

// Sets only port, seats, offsets and rush count; every other field keeps LoadConfig's default. A
// rushes value of 0 matches what the parser gives when --rushes is absent, and with it the runs
// below end only by stop or by the host going away.
LoadConfig configFor(quint16 port, const QList<LoadSeat> &seats, const QMap<int, int> &offsets = {},
                     int rushes = 0)
{
    LoadConfig c;
    c.port = port;
    c.seats = seats;
    c.offsetsMs = offsets;
    c.rushes = rushes;
    return c;
}

// A run with its output kept.
struct Run
{
    // Both callbacks append each line the run reports, so tests can search the log and count
    // problems after the fact.
    explicit Run(const LoadConfig &config) : run(config)
    {
        run.setLog([this](const QString &line) { log << line; });
        run.setProblems([this](const QString &line) { problems << line; });
    }

    // An empty contestant list counts as not logged in, so a QTRY wait on this cannot pass before
    // the run has created its contestants.
    bool allLoggedIn() const
    {
        for (const LoadContestant *c : run.contestants()) {
            if (c->state() != LoadContestant::State::LoggedIn)
                return false;
        }
        return !run.contestants().isEmpty();
    }

    // Looks up by seat number, not by list position; null when no contestant has that number.
    const LoadContestant *contestant(int number) const
    {
        for (const LoadContestant *c : run.contestants()) {
            if (c->seat().number == number)
                return c;
        }
        return nullptr;
    }

    LoadRun run;
    QStringList log;
    QStringList problems;
};

// Seat numbers are spread out and one team name holds a blank, so user names like "12,Gamma 2" are
// exercised.
const QList<LoadSeat> kThree{
    {3, QStringLiteral("Alpha")}, {7, QStringLiteral("Beta")}, {12, QStringLiteral("Gamma 2")}};
// Contestant 7 is the fastest; the others are far behind, so the order of the buzzes at the
// host does not depend on how busy the machine is.
const QMap<int, int> kOffsets{{3, 700}, {7, 20}, {12, 350}};

// The default duration of 120 s outlasts every wait in these tests, so an attack built this way
// runs until it is stopped unless a test passes a shorter one, as attackEnds does with 0.5 s.
LoadConfig attackFor(quint16 port, AttackKind kind, int count, double durationS = 120)
{
    LoadConfig c;
    c.port = port;
    c.attack = kind;
    c.attackCount = count;
    c.durationS = durationS;
    return c;
}

// Connections open on the wire port minus those logged in: the ones that never became contestants.
int bareConnections(const Host &host)
{
    return host.service.ServerSocket.connectionCount() - host.service.ServerSocket.loggedInCount();
}

} // namespace

// Slots run from the pure parser and statistics checks, through runs against a host in this
// process, to the attacks, the signal watcher and the built program.
class TestRushLoad : public QObject
{
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void badOptions_data();
    void badOptions();

    void percentiles_data();
    void percentiles();
    void elapsedText_data();
    void elapsedText();
    void timeLine_data();
    void timeLine();

    void contestantsLogIn();
    void eachBuzzesOncePerRushAndFastestWins();
    void cancelDropsThePendingBuzz();
    void lateContestantJoinsTheRushUnderWay();
    void refusedLogIns_data();
    void refusedLogIns();
    void hostClosingEndsTheRun();
    void hostNotListening();
    void notARushHost_data();
    void notARushHost();
    void retryWaitsForTheHost();

    void attackLeavesTheContestantServed_data();
    void attackLeavesTheContestantServed();
    void burstOfSixtyAllAnswered();
    void attackEnds_data();
    void attackEnds();

    void signalWatcher();
    void programEndsCleanlyOnSigterm();
    void programRejectsBadOptions();
    void programRunsAnAttackAlone();
};

// Each row gives the arguments and the config they must produce. Reaction is compared as "min-max"
// and offsets as "N=MS" pairs joined by blanks in key order, so "--offset 7=120,3=0 --offset
// 8=3600000" must come out as "3=0 7=120 8=3600000".
void TestRushLoad::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("userNames");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("reaction");
    QTest::addColumn<QString>("offsets");
    QTest::addColumn<int>("rushes");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("ramp");
    QTest::addColumn<QString>("attack");
    QTest::addColumn<int>("attackCount");

    QTest::newRow("count and defaults")
        << QStringList{"--count", "3"} << QStringList{"1,Team 1", "2,Team 2", "3,Team 3"} << "127.0.0.1"
        << 9009 << "100-800"
        << "" << 0 << 0.0 << false << 0 << "" << 0;
    // The "--opt=value" form is accepted as well as a separate value.
    QTest::newRow("count 60") << QStringList{"--count=60", "--quiet"} << QStringList() << "127.0.0.1" << 9009
                              << "100-800"
                              << "" << 0 << 0.0 << true << 0 << "" << 0;
    QTest::newRow("contestants listed after the option")
        << QStringList{"--contestants", "3,Alpha", "7,Beta", "--host", "192.168.1.10", "--port", "19009"}
        << QStringList{"3,Alpha", "7,Beta"} << "192.168.1.10" << 19009 << "100-800"
        << "" << 0 << 0.0 << false << 0 << "" << 0;
    // A bare number gets the default team "Team 9", "8," keeps an empty team, the team may itself
    // hold a comma, and trailing blanks and non-Latin characters are kept as given.
    QTest::newRow("repeated option, odd team names")
        << QStringList{"--contestants", "7,A,B", "--contestants", "8,",
                       "--contestants", "9",     "--contestants", QStringLiteral("10,队 一 ")}
        << QStringList{"7,A,B", "8,", "9,Team 9", QStringLiteral("10,队 一 ")} << "127.0.0.1" << 9009
        << "100-800"
        << "" << 0 << 0.0 << false << 0 << "" << 0;
    // Two --offset options add up into one map instead of the second replacing the first.
    QTest::newRow("reaction, offsets, stops")
        << QStringList{"--count",    "8",        "--reaction", "50-60",    "--offset",
                       "7=120,3=0",  "--offset", "8=3600000",  "--rushes", "4",
                       "--duration", "2.5",      "--ramp",     "250"}
        << QStringList() << "127.0.0.1" << 9009 << "50-60"
        << "3=0 7=120 8=3600000" << 4 << 2.5 << false << 250 << "" << 0;
    // A single reaction value sets both bounds: "0" becomes 0-0.
    QTest::newRow("one reaction value")
        << QStringList{"--count", "1", "--reaction", "0"} << QStringList() << "127.0.0.1" << 9009 << "0-0"
        << "" << 0 << 0.0 << false << 0 << "" << 0;
    // An attack may run alone, and always has a duration.
    QTest::newRow("attack alone") << QStringList{"--attack", "idle"} << QStringList() << "127.0.0.1" << 9009
                                  << "100-800"
                                  << "" << 0 << 30.0 << false << 0 << "idle" << 200;
    QTest::newRow("attack beside contestants")
        << QStringList{"--count", "2", "--attack", "burst", "--attack-count", "1000", "--duration", "5"}
        << QStringList{"1,Team 1", "2,Team 2"} << "127.0.0.1" << 9009 << "100-800"
        << "" << 0 << 5.0 << false << 0 << "burst" << 1000;
    // The default attack count depends on the kind: the rows expect 200 for idle, 10 for deaf, and
    // the duration becomes 30 s when none is given.
    QTest::newRow("attack deaf, default count")
        << QStringList{"--attack=deaf"} << QStringList() << "127.0.0.1" << 9009 << "100-800"
        << "" << 0 << 30.0 << false << 0 << "deaf" << 10;
    QTest::newRow("attack count 1") << QStringList{"--attack", "oversized", "--attack-count", "1"}
                                    << QStringList() << "127.0.0.1" << 9009 << "100-800"
                                    << "" << 0 << 30.0 << false << 0 << "oversized" << 1;
}

// Seat names are compared only when the row lists them. For a row with an attack and no
// contestants, the seat list must be empty.
void TestRushLoad::options()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, userNames);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, reaction);
    QFETCH(QString, offsets);
    QFETCH(int, rushes);
    QFETCH(double, duration);
    QFETCH(bool, quiet);
    QFETCH(int, ramp);
    QFETCH(QString, attack);
    QFETCH(int, attackCount);

    LoadOptions options;
    // 9009 is the default port handed to the parser; the rows that give no --port expect exactly
    // it.
    QCOMPARE(options.parse(QStringList{"rushload"} + args, 9009), LoadOptions::Outcome::Run);
    const LoadConfig &c = options.config;
    if (!userNames.isEmpty()) {
        QStringList names;
        for (const LoadSeat &s : c.seats)
            names << s.userName();
        QCOMPARE(names, userNames);
    }
    QCOMPARE(c.host, host);
    QCOMPARE(int(c.port), port);
    QCOMPARE(QStringLiteral("%1-%2").arg(c.reactionMinMs).arg(c.reactionMaxMs), reaction);
    QStringList offsetTexts;
    for (auto it = c.offsetsMs.cbegin(); it != c.offsetsMs.cend(); ++it)
        offsetTexts << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    QCOMPARE(offsetTexts.join(u' '), offsets);
    QCOMPARE(c.rushes, rushes);
    QCOMPARE(c.durationS, duration);
    QCOMPARE(c.quiet, quiet);
    QCOMPARE(c.rampMs, ramp);
    QCOMPARE(LoadOptions::attackName(c.attack), attack);
    QCOMPARE(c.attackCount, attackCount);
    // An attack without --count or --contestants runs with no seats at all, which badOptions would
    // otherwise refuse as "no contestants".
    if (userNames.isEmpty() && !attack.isEmpty())
        QVERIFY(c.seats.isEmpty());

    // RUSH_PORT reaches the parser as its default port.
    if (!args.contains(QStringLiteral("--port"))) {
        // Parses again on the same LoadOptions with another default; the port must follow the
        // default, so the value passed in and not a fixed one is what the parser uses.
        QVERIFY(options.parse(QStringList{"rushload"} + args, 19111) == LoadOptions::Outcome::Run);
        QCOMPARE(int(options.config.port), 19111);
    }
}

// Each row needs only to have its text contained in the error message, so the messages can carry
// more detail than the rows check.
void TestRushLoad::badOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");

    QTest::newRow("no contestants") << QStringList{} << "no contestants";
    QTest::newRow("count 0") << QStringList{"--count", "0"} << "--count takes a number from 1 to 60";
    QTest::newRow("count 61") << QStringList{"--count", "61"} << "--count takes a number from 1 to 60";
    // A leading sign is refused even though the value it names, 3, lies within range.
    QTest::newRow("count signed") << QStringList{"--count", "+3"} << "--count takes";
    QTest::newRow("count twice") << QStringList{"--count", "2", "--count", "3"} << "more than once";
    QTest::newRow("count and contestants")
        << QStringList{"--count", "2", "--contestants", "3,A"} << "not both";
    QTest::newRow("bare argument") << QStringList{"5"} << "unexpected argument '5'";
    QTest::newRow("number 0") << QStringList{"--contestants", "0,A"} << "must be 1 to 60";
    QTest::newRow("number 61") << QStringList{"--contestants", "61,A"} << "must be 1 to 60";
    // "07" is refused while "7" is accepted: the number must be written without a leading zero.
    QTest::newRow("leading zero") << QStringList{"--contestants", "07,A"} << "must be 1 to 60";
    QTest::newRow("empty number") << QStringList{"--contestants", ",A"} << "must be 1 to 60";
    QTest::newRow("duplicate number")
        << QStringList{"--contestants", "3,A", "7,B", "3,C"} << "number 3 is given twice";
    QTest::newRow("control character") << QStringList{"--contestants", "3,A\nB"} << "control character";
    QTest::newRow("team too long") << QStringList{"--contestants", "3," + QString(21, u'x')}
                                   << "longer than 20 characters";
    // U+202E reverses text direction, so a name holding it could show on screen differently from
    // what it is.
    QTest::newRow("direction override") << QStringList{"--contestants", QStringLiteral("7,\u202Eevil")}
                                        << "text direction control";
    QTest::newRow("line separator") << QStringList{"--contestants", QStringLiteral("7,a\u2028b")}
                                    << "separator";
    QTest::newRow("host name") << QStringList{"--count", "1", "--host", "localhost"} << "numeric IPv4";
    QTest::newRow("host three parts") << QStringList{"--count", "1", "--host", "10.0.1"} << "numeric IPv4";
    QTest::newRow("host part 256") << QStringList{"--count", "1", "--host", "10.0.0.256"} << "numeric IPv4";
    QTest::newRow("host IPv6") << QStringList{"--count", "1", "--host", "::1"} << "numeric IPv4";
    QTest::newRow("port 0") << QStringList{"--count", "1", "--port", "0"} << "--port takes";
    QTest::newRow("port 65536") << QStringList{"--count", "1", "--port", "65536"} << "--port takes";
    QTest::newRow("reaction reversed")
        << QStringList{"--count", "1", "--reaction", "800-100"} << "--reaction takes";
    QTest::newRow("reaction negative")
        << QStringList{"--count", "1", "--reaction", "-5-10"} << "--reaction takes";
    QTest::newRow("reaction three parts")
        << QStringList{"--count", "1", "--reaction", "1-2-3"} << "--reaction takes";
    // 3,600,001 ms is one millisecond over an hour, the upper bound of the range.
    QTest::newRow("reaction over an hour")
        << QStringList{"--count", "1", "--reaction", "0-3600001"} << "--reaction takes";
    QTest::newRow("offset unknown contestant")
        << QStringList{"--count", "3", "--offset", "9=100"} << "no contestant 9";
    QTest::newRow("offset without =")
        << QStringList{"--count", "3", "--offset", "2"} << "--offset takes N=MS";
    QTest::newRow("offset not a number")
        << QStringList{"--count", "3", "--offset", "2=fast"} << "--offset takes N=MS";
    QTest::newRow("offset twice") << QStringList{"--count", "3", "--offset", "2=5,2=6"}
                                  << "contestant 2 twice";
    QTest::newRow("rushes 0") << QStringList{"--count", "1", "--rushes", "0"} << "--rushes takes";
    QTest::newRow("duration 0") << QStringList{"--count", "1", "--duration", "0"} << "--duration takes";
    QTest::newRow("duration negative")
        << QStringList{"--count", "1", "--duration", "-3"} << "--duration takes";
    QTest::newRow("duration word") << QStringList{"--count", "1", "--duration", "inf"} << "--duration takes";
    // 60,001 ms is one millisecond over a minute.
    QTest::newRow("ramp over a minute") << QStringList{"--count", "2", "--ramp", "60001"} << "--ramp takes";
    // 4294967296 is 2^32, one more than the largest 32-bit unsigned value.
    QTest::newRow("seed too big") << QStringList{"--count", "1", "--seed", "4294967296"} << "--seed takes";
    QTest::newRow("unknown option") << QStringList{"--count", "1", "--fast"} << "Unknown option 'fast'";
    QTest::newRow("missing value") << QStringList{"--count"} << "Missing value after '--count'";
    QTest::newRow("attack unknown") << QStringList{"--attack", "flood"}
                                    << "--attack takes idle, slow, oversized, deaf or burst, not 'flood'";
    QTest::newRow("attack in capitals") << QStringList{"--attack", "Idle"} << "--attack takes idle";
    QTest::newRow("attack empty") << QStringList{"--attack", ""} << "--attack takes idle";
    QTest::newRow("attack twice") << QStringList{"--attack", "idle", "--attack", "slow"} << "more than once";
    QTest::newRow("attack count without attack")
        << QStringList{"--count", "1", "--attack-count", "5"} << "--attack-count needs --attack";
    QTest::newRow("attack count 0") << QStringList{"--attack", "idle", "--attack-count", "0"}
                                    << "--attack-count takes a number from 1 to 1000";
    QTest::newRow("attack count over the cap") << QStringList{"--attack", "idle", "--attack-count", "1001"}
                                               << "--attack-count takes a number from 1 to 1000";
    QTest::newRow("attack with a bad duration")
        << QStringList{"--attack", "idle", "--duration", "0"} << "--duration takes";
    QTest::newRow("attack host name")
        << QStringList{"--attack", "idle", "--host", "localhost"} << "numeric IPv4";
}

// A refused parse must return Error and leave its message in options.error; the message is printed
// on failure to show what was said instead.
void TestRushLoad::badOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    LoadOptions options;
    QCOMPARE(options.parse(QStringList{"rushload"} + args, 9009), LoadOptions::Outcome::Error);
    QVERIFY2(options.error.contains(says), qPrintable(options.error));
}

// The rows fit the nearest-rank rule with the rank rounded up and at least 1: for ten values p90
// is the 9th (9) and p99 the 10th (10); for three values p50 is rank ceil(1.5) = 2, that is 0.5.
// An empty list gives 0.
void TestRushLoad::percentiles_data()
{
    QTest::addColumn<QList<double>>("sorted");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("value");
    const QList<double> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("none") << QList<double>{} << 50.0 << 0.0;
    QTest::newRow("one value, p50") << QList<double>{4.5} << 50.0 << 4.5;
    QTest::newRow("one value, p99") << QList<double>{4.5} << 99.0 << 4.5;
    QTest::newRow("ten, p50") << ten << 50.0 << 5.0;
    QTest::newRow("ten, p90") << ten << 90.0 << 9.0;
    QTest::newRow("ten, p99") << ten << 99.0 << 10.0;
    QTest::newRow("ten, p0 is the least") << ten << 0.0 << 1.0;
    QTest::newRow("three, p50 rounds up") << QList<double>{-1, 0.5, 2} << 50.0 << 0.5;
}

void TestRushLoad::percentiles()
{
    QFETCH(QList<double>, sorted);
    QFETCH(double, p);
    QFETCH(double, value);
    QCOMPARE(LoadStats::percentile(sorted, p), value);
}

// The text is whole seconds, an apostrophe, exactly four digits in tenths of a millisecond, then a
// double quote: "0'1234\"" is 0 s + 1234 × 0.1 ms = 123.4 ms, and "3600'0001\"" is 3,600,000.1 ms.
void TestRushLoad::elapsedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("ms"); // -1: not an elapsed-time text
    QTest::newRow("fraction") << "0'1234\"" << 123.4;
    QTest::newRow("whole seconds") << "12'0000\"" << 12000.0;
    QTest::newRow("an hour") << "3600'0001\"" << 3600000.1;
    QTest::newRow("zero") << "0'0000\"" << 0.0;
    QTest::newRow("three digits") << "0'123\"" << -1.0;
    QTest::newRow("five digits") << "0'12345\"" << -1.0;
    QTest::newRow("no quote") << "0'1234" << -1.0;
    QTest::newRow("no seconds") << "'1234\"" << -1.0;
    QTest::newRow("letter") << "1'12a4\"" << -1.0;
    QTest::newRow("sign") << "-1'1234\"" << -1.0;
    QTest::newRow("empty") << "" << -1.0;
}

// An empty optional marks a text that is not an elapsed time; for the other rows the value must
// match exactly.
void TestRushLoad::elapsedText()
{
    QFETCH(QString, text);
    QFETCH(double, ms);
    const auto parsed = LoadStats::elapsedTextMs(text);
    if (ms < 0) {
        QVERIFY(!parsed);
    } else {
        QVERIFY(parsed);
        QCOMPARE(*parsed, ms);
    }
}

// A time line is the user name, two blanks and an elapsed time. Because a team may itself hold two
// blanks ("7,A  B"), the rows require the split to take the last double blank; a single blank, or
// a foul text without a time, is no time line.
void TestRushLoad::timeLine_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("userName"); // "-": not a time line
    QTest::addColumn<QString>("elapsed");
    QTest::newRow("plain") << "7,Beta  0'1235\""
                           << "7,Beta"
                           << "0'1235\"";
    QTest::newRow("team with two blanks") << "7,A  B  1'0000\""
                                          << "7,A  B"
                                          << "1'0000\"";
    QTest::newRow("empty team") << "8,  0'0001\""
                                << "8,"
                                << "0'0001\"";
    QTest::newRow("announced foul") << QStringLiteral("4号犯规") << "-"
                                    << "";
    QTest::newRow("stopping foul") << QStringLiteral("3,A 犯规!") << "-"
                                   << "";
    QTest::newRow("one blank") << "7,Beta 0'1235\""
                               << "-"
                               << "";
}

// The result pairs the user name (first) with the elapsed text (second); "-" in the row stands for
// no result.
void TestRushLoad::timeLine()
{
    QFETCH(QString, payload);
    QFETCH(QString, userName);
    QFETCH(QString, elapsed);
    const auto line = LoadStats::splitTimeLine(payload);
    if (userName == QLatin1String("-")) {
        QVERIFY(!line);
        return;
    }
    QVERIFY(line);
    QCOMPARE(line->first, userName);
    QCOMPARE(line->second, elapsed);
}

// Goes through the same parser the program uses, with the host's chosen port, so the parsed config
// drives a real log-in of five contestants.
void TestRushLoad::contestantsLogIn()
{
    Host host;
    LoadOptions options;
    QCOMPARE(options.parse({"rushload", "--count", "5", "--port", QString::number(host.port())}, 9009),
             LoadOptions::Outcome::Run);
    Run run(options.config);
    run.run.start();
    QTRY_VERIFY(run.allLoggedIn());
    // QTRY because the host's rows may lag behind the contestants' own view that they are logged
    // in.
    QTRY_COMPARE(host.userNames(), (QStringList{"1,Team 1", "2,Team 2", "3,Team 3", "4,Team 4", "5,Team 5"}));
    QVERIFY(run.problems.isEmpty());
    // With no rush count the run has no end of its own, so it must still be going.
    QVERIFY(!run.run.isFinished());
    // Every contestant logs its log-in, stamped in ms with microsecond digits.
    const QRegularExpression accepted(
        QStringLiteral("^ *\\d+\\.\\d{3} ms  (\\d+),Team \\d+  log-in accepted$"));
    QSet<QString> seen;
    for (const QString &line : std::as_const(run.log)) {
        const auto m = accepted.match(line);
        if (m.hasMatch())
            seen.insert(m.captured(1));
    }
    QCOMPARE(seen, (QSet<QString>{"1", "2", "3", "4", "5"}));
    // No contestant has had a problem, so the exit code reads 0 even while the run goes on.
    QCOMPARE(run.run.exitCode(), 0);
}

// Two rushes with three contestants at fixed offsets; contestant 7 at 20 ms should win both, well
// ahead of 12 at 350 ms and 3 at 700 ms.
void TestRushLoad::eachBuzzesOncePerRushAndFastestWins()
{
    Host host;
    Run run(configFor(host.port(), kThree, kOffsets, 2));
    QSignalSpy finished(&run.run, &LoadRun::finished);
    QList<QPair<qint32, QString>> buzzes;
    // Connected before the run starts, so every buzz the wire server receives is captured in
    // arrival order.
    connect(&host.service.ServerSocket, &WireServer::codedMessage, this,
            [&buzzes](qintptr, qint32 id, const QString &text) {
                buzzes.append({id, text});
            });
    run.run.start();
    QTRY_VERIFY(run.allLoggedIn());

    // Nobody buzzes on "3" alone.
    host.rush.act_prepareExecute();
    // After prepare alone no contestant may have opened a rush record, so a buzz on the prepare
    // would show here.
    QTRY_VERIFY(std::all_of(run.run.contestants().cbegin(), run.run.contestants().cend(),
                            [](const LoadContestant *c) { return c->rushes().isEmpty(); }));
    host.rush.act_startExecute();
    // Three buzzes at the referee means each seat buzzed once in this rush.
    QTRY_COMPARE(host.referee.buzzCount(), 3);
    QTRY_COMPARE(run.contestant(3)->rushes().size(), 1);
    // Contestant 3 is the slowest, so once its record is settled every result of the first rush is
    // in the host's rows.
    QTRY_VERIFY(run.contestant(3)->rushes().last().settled());
    // The first rush's times are read now because the second rush replaces them in the rows; the
    // loop further down compares rush 0 with these copies.
    QStringList firstTimes;
    for (const LoadSeat &seat : kThree)
        firstTimes << host.result(seat.userName());
    QCOMPARE(host.referee.winnerName(), QStringLiteral("7,Beta"));

    // Cancel ends the first rush before startRush prepares and starts the second.
    host.rush.Act_cancelExecute();
    host.startRush();
    // With rushes set to 2, the run finishes by itself after the second start has been answered.
    QVERIFY(finished.wait(10000));
    QCOMPARE(host.referee.winnerName(), QStringLiteral("7,Beta"));
    // Still 3, not 6: the referee counts the buzzes of the current rush only.
    QCOMPARE(host.referee.buzzCount(), 3);

    // One buzz per contestant per rush: 1000 + number, with its user name.
    QCOMPARE(buzzes.size(), 6);
    for (const LoadSeat &seat : kThree) {
        const QPair<qint32, QString> expected{1000 + seat.number, seat.userName()};
        QCOMPARE(buzzes.count(expected), 2);
    }
    // Entries 0 and 3 are the first arrivals of each rush, and both must be the 20 ms contestant.
    QCOMPARE(buzzes.first().second, QStringLiteral("7,Beta"));
    QCOMPARE(buzzes[3].second, QStringLiteral("7,Beta"));

    // The report has both rushes with the host's own times, read back from its time lines.
    const LoadSummary summary = run.run.summary();
    QCOMPARE(summary.loggedIn, (QStringList{"3,Alpha", "7,Beta", "12,Gamma 2"}));
    QVERIFY(summary.notLoggedIn.isEmpty());
    QCOMPARE(summary.endReason, QStringLiteral("2 rush(es) done"));
    QCOMPARE(summary.rushes.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const LoadSummary::Rush &rush = summary.rushes[i];
        QCOMPARE(rush.winner, QStringLiteral("7,Beta"));
        QVERIFY(!rush.cancelled);
        QCOMPARE(rush.buzzes.size(), 3);
        // Buzzes are listed in seat order (3, 7, 12), not arrival order, which is why they can be
        // matched against kThree by index.
        for (int k = 0; k < 3; ++k) {
            const LoadSummary::Buzz &b = rush.buzzes[k];
            QCOMPARE(b.userName, kThree[k].userName());
            const QString hostTime = i == 0 ? firstTimes[k] : host.result(b.userName);
            QCOMPARE(b.hostText, hostTime);
            QVERIFY(b.hostMs && b.waitedMs);
            QCOMPARE(*b.hostMs, *LoadStats::elapsedTextMs(hostTime));
            // waitedMs must be at least the seat's offset: seat 12 waited 350 ms or more.
            QVERIFY(*b.waitedMs >= kOffsets[kThree[k].number]); // a timer never fires early
            // Latency is the host's elapsed time minus the time the contestant waited before
            // sending.
            QCOMPARE(*b.latencyMs(), *b.hostMs - *b.waitedMs);
        }
    }
    const LoadSummary::Latency latency = summary.latency();
    // Two rushes of three buzzes give six latencies, and the percentiles must not decrease.
    QCOMPARE(latency.count, 6);
    QVERIFY(latency.p50 <= latency.p90 && latency.p90 <= latency.p99 && latency.p99 <= latency.max);

    const QString text = summary.text();
    QVERIFY2(text.contains(QStringLiteral("3 logged in, 0 not logged in, 2 rushes")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral(": winner 7,Beta\n")), 2);
    // A buzz line: two blanks, the user name padded with blanks, the waited ms with three
    // decimals, then the host's time text.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\n  7,Beta +\\d+\\.\\d{3} +0'\\d{4}\" "))),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("over 6 buzzes: p50 ")), qPrintable(text));

    // Each contestant logged every broadcast it received, the start among them.
    for (const LoadSeat &seat : kThree) {
        // Each contestant logs the start broadcast once per rush, so two matching lines per seat.
        const QString start = QStringLiteral(" ms  ") + seat.userName() + QStringLiteral("  broadcast 0");
        QCOMPARE(std::count_if(run.log.cbegin(), run.log.cend(),
                               [&](const QString &l) { return l.endsWith(start); }),
                 2);
    }
}

// One slow contestant (300 ms) sees a start that is cancelled at once and followed by a new
// prepare; its pending buzz must not reach the host.
void TestRushLoad::cancelDropsThePendingBuzz()
{
    Host host;
    RushIni::write(host.ini, RushIni::IllegalityType, 1);
    Run run(configFor(host.port(), {{5, QStringLiteral("Slow")}}, {{5, 300}}));
    QSignalSpy buzzes(&host.service.ServerSocket, &WireServer::codedMessage);
    run.run.start();
    QTRY_VERIFY(run.allLoggedIn());
    host.startRush();
    host.rush.Act_cancelExecute();
    host.rush.act_prepareExecute();
    // Waits until the contestant has closed its record of the interrupted rush.
    QTRY_VERIFY(!run.contestant(5)->rushes().isEmpty() && run.contestant(5)->rushes().last().settled());
    const LoadContestant::RushRecord record = run.contestant(5)->rushes().last();
    QVERIFY(record.interrupted);
    // -1 for buzzNs: the record holds no send time, as the contestant never sent its buzz.
    QCOMPARE(record.buzzNs, -1);
    // Well past its reaction time the contestant still has not buzzed into the prepared rush.
    QTest::qWait(600);
    QCOMPARE(buzzes.size(), 0);
    // An empty result, not "<no row>": the contestant is logged in but has no time.
    QCOMPARE(host.result(QStringLiteral("5,Slow")), QString());
    // value(0) yields a default Rush when the list is empty, so the check fails without reading
    // past the end.
    QVERIFY(run.run.summary().rushes.value(0).cancelled);
}

// The second contestant logs in only after the first rush, so it must appear as missing there and
// take part in the second.
void TestRushLoad::lateContestantJoinsTheRushUnderWay()
{
    Host host;
    LoadConfig config = configFor(host.port(), {{1, QStringLiteral("Early")}, {2, QStringLiteral("Late")}},
                                  {{1, 10}, {2, 300}}, 2);
    // A 60 s ramp keeps the run from opening contestant 2 during the test; the test opens it
    // itself.
    config.rampMs = 60'000; // the second contestant is opened by hand below
    Run run(config);
    QSignalSpy finished(&run.run, &LoadRun::finished);
    run.run.start();
    QTRY_COMPARE(run.contestant(1)->state(), LoadContestant::State::LoggedIn);
    QCOMPARE(run.contestant(2)->state(), LoadContestant::State::Idle);

    host.startRush();
    QTRY_COMPARE(host.referee.buzzCount(), 1);
    QTRY_VERIFY(!run.contestant(1)->rushes().isEmpty() && run.contestant(1)->rushes().last().settled());
    // One of the two rushes is done, so the run goes on.
    QVERIFY(!run.run.isFinished());

    // The late one's first start is the run's second rush.
    run.run.contestants()[1]->open(QStringLiteral("127.0.0.1"), host.port());
    QTRY_COMPARE(run.contestant(2)->state(), LoadContestant::State::LoggedIn);
    host.rush.Act_cancelExecute();
    host.startRush();
    QVERIFY(finished.wait(10000));
    QCOMPARE(host.referee.buzzCount(), 2);

    const LoadSummary summary = run.run.summary();
    QCOMPARE(summary.endReason, QStringLiteral("2 rush(es) done"));
    QCOMPARE(summary.rushes.size(), 2);
    QCOMPARE(summary.rushes[0].buzzes.size(), 1);
    QCOMPARE(summary.rushes[0].buzzes[0].userName, QStringLiteral("1,Early"));
    // The first rush lists the late seat as missed, not as a buzz without a time.
    QCOMPARE(summary.rushes[0].missed, QStringList{"2,Late"});
    QCOMPARE(summary.rushes[1].buzzes.size(), 2);
    QVERIFY(summary.rushes[1].missed.isEmpty());
    // Early at 10 ms beats Late at 300 ms.
    QCOMPARE(summary.rushes[1].winner, QStringLiteral("1,Early"));
    for (const LoadSummary::Buzz &b : summary.rushes[1].buzzes)
        QCOMPARE(b.hostText, host.result(b.userName));
    QVERIFY(summary.text().contains(
        QStringLiteral("did not see this start (logged in later or not at all then): 2,Late")));
}

// Two ways one log-in is refused: the number is already held by another program, or the run itself
// asks for the same number twice, a config the parser would refuse but which is built directly
// here.
void TestRushLoad::refusedLogIns_data()
{
    QTest::addColumn<QString>("holder"); // a contestant program already logged in, or empty
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("number held by another program") << "7,Other" << QList<int>{3, 7};
    QTest::newRow("same number twice in one run") << "" << QList<int>{5, 5};
}

void TestRushLoad::refusedLogIns()
{
    QFETCH(QString, holder);
    QFETCH(QList<int>, numbers);
    Host host;
    std::unique_ptr<TestContestant> other;
    if (!holder.isEmpty()) {
        // The holder logs in before the run starts, so it holds number 7 first.
        other = std::make_unique<TestContestant>(host.port(), holder);
        QVERIFY(other->logIn());
    }
    QList<LoadSeat> seats;
    for (int i = 0; i < numbers.size(); ++i)
        seats.append({numbers[i], QStringLiteral("T%1").arg(i)});
    LoadConfig config = configFor(host.port(), seats);
    config.quiet = true;
    Run run(config);
    run.run.start();
    // Exactly one problem: one of the two contestants is refused and the other logs in.
    QTRY_COMPARE(run.problems.size(), 1);
    QTRY_COMPARE(
        std::count_if(run.run.contestants().cbegin(), run.run.contestants().cend(),
                      [](const LoadContestant *c) { return c->state() == LoadContestant::State::LoggedIn; }),
        1);
    QVERIFY2(run.problems[0].contains(QStringLiteral("log-in refused by the host")),
             qPrintable(run.problems[0]));
    // In quiet mode only problems are reported, so the log stays empty.
    QVERIFY(run.log.isEmpty()); // quiet: problems only
    const LoadContestant *refused = nullptr;
    for (const LoadContestant *c : run.run.contestants()) {
        if (c->state() == LoadContestant::State::Refused)
            refused = c;
    }
    QVERIFY(refused);
    // Each problem line starts with the contestant's user name and ": ".
    QVERIFY(run.problems[0].startsWith(refused->userName() + QStringLiteral(": ")));
    QVERIFY(!run.run.isFinished()); // the others go on

    // A contestant left logged in keeps the run going, so it is ended by hand.
    run.run.stop(QStringLiteral("test over"));
    QTRY_VERIFY(run.run.isFinished());
    const LoadSummary summary = run.run.summary();
    QCOMPARE(summary.loggedIn.size(), 1);
    QCOMPARE(summary.notLoggedIn.size(), 1);
    QVERIFY(summary.notLoggedIn[0].startsWith(refused->userName() + QStringLiteral(": log-in refused")));
    QVERIFY(summary.text().contains(QStringLiteral("not logged in: ") + refused->userName()));
    // With one log-in refused the run ends with exit code 1.
    QCOMPARE(run.run.exitCode(), 1);
}

// Host lives in a unique_ptr so that it can be destroyed while the run goes on.
void TestRushLoad::hostClosingEndsTheRun()
{
    auto host = std::make_unique<Host>();
    // 5 s offsets keep every buzz pending when the host is destroyed.
    Run run(configFor(host->port(), kThree, {{3, 5000}, {7, 5000}, {12, 5000}}));
    QSignalSpy finished(&run.run, &LoadRun::finished);
    run.run.start();
    QTRY_VERIFY(run.allLoggedIn());
    host->startRush();
    // Contestant 12 has a rush record once it has seen the start.
    QTRY_COMPARE(run.contestant(12)->rushes().size(), 1);
    // The host goes away with buzzes still pending.
    host.reset();
    QVERIFY(finished.wait(5000));
    const LoadSummary summary = run.run.summary();
    QCOMPARE(summary.endReason, QStringLiteral("the host closed every connection"));
    QCOMPARE(summary.rushes.size(), 1);
    QVERIFY(summary.rushes[0].cancelled);
    for (const LoadSummary::Buzz &b : summary.rushes[0].buzzes)
        QVERIFY(!b.waitedMs && !b.hostMs);
    QVERIFY(summary.text().contains(QStringLiteral("no buzz")));
    // The host going away ends the run with exit code 0 here, unlike the refused log-in.
    QCOMPARE(run.run.exitCode(), 0);
}

void TestRushLoad::hostNotListening()
{
    quint16 port = 0;
    {
        // The probe takes a free port and closes at the end of this block, so the run connects to
        // a port where nothing listens.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Run run(configFor(port, kThree));
    QSignalSpy finished(&run.run, &LoadRun::finished);
    run.run.start();
    QVERIFY(finished.wait(5000));
    // One problem for each of the three contestants.
    QCOMPARE(run.problems.size(), 3);
    for (const QString &p : std::as_const(run.problems))
        QVERIFY2(p.contains(QStringLiteral("cannot log in at 127.0.0.1:%1").arg(port)), qPrintable(p));
    QCOMPARE(run.run.summary().endReason, QStringLiteral("no contestant could log in"));
    QCOMPARE(run.run.exitCode(), 1);
}

void TestRushLoad::notARushHost_data()
{
    // A fake server answers each connection with the given bytes, or closes it at once for
    // "close".
    QTest::addColumn<QByteArray>("reply"); // what the server sends on connection; "close" closes at once
    QTest::addColumn<QString>("says");
    QTest::newRow("answers in another protocol")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << "the connection ended before the log-in answer (";
    QTest::newRow("never answers") << QByteArray() << "no log-in answer from the host within 300 ms";
    QTest::newRow("closes at once") << QByteArray("close") << "the connection ended before the log-in answer";
    // Given as a length-counted array so that the embedded zero bytes are part of the reply.
    QTest::newRow("frame of an unknown kind")
        << QByteArray("\0\0\0\x01\x09", 5) << "the connection ended before the log-in answer (";
}

void TestRushLoad::notARushHost()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, says);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Loops because one newConnection signal may stand for several pending connections.
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            if (reply == "close")
                s->close();
            else
                s->write(reply);
        }
    });
    Run run(configFor(server.serverPort(), {{4, QStringLiteral("A")}, {5, QStringLiteral("B")}}));
    // 300 ms, so the "never answers" row ends quickly and its text names that same deadline.
    run.run.setLoginTimeout(300);
    QSignalSpy finished(&run.run, &LoadRun::finished);
    run.run.start();
    QVERIFY(finished.wait(5000));
    // One problem per contestant, two in all.
    QCOMPARE(run.problems.size(), 2);
    for (const QString &p : std::as_const(run.problems))
        QVERIFY2(p.contains(says), qPrintable(p));
    QCOMPARE(run.run.summary().endReason, QStringLiteral("no contestant could log in"));
    QCOMPARE(run.run.exitCode(), 1);
}

// With a retry time set, failed connection attempts are retried instead of reported as problems.
void TestRushLoad::retryWaitsForTheHost()
{
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    LoadConfig config = configFor(port, kThree);
    config.retryS = 30;
    Run run(config);
    run.run.start();
    // Connection attempts fail while nobody listens ...
    QTest::qWait(400);
    QVERIFY(run.problems.isEmpty());
    // ... and succeed once the host is up.
    Host host(port);
    QVERIFY(host.service.active());
    // Up to 10 s, as the contestants must first reach their next retry.
    QTRY_VERIFY_WITH_TIMEOUT(run.allLoggedIn(), 10000);
    QVERIFY(run.problems.isEmpty());
}

// Each attack runs against a real host while a contestant logs in, buzzes and gets its time;
// then what the attack saw, and what the host did about it.
void TestRushLoad::attackLeavesTheContestantServed_data()
{
    // Each row pairs an attack kind with a count of connections.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    // 150 idle connections, which the row name says is more than the host keeps of them.
    QTest::newRow("idle, more than the host keeps of them") << "idle" << 150;
    QTest::newRow("slow") << "slow" << 20;
    // Oversized sends each bad frame twice, so the host must close at least 2 × 12 = 24
    // connections.
    QTest::newRow("oversized, every bad frame twice") << "oversized" << 12;
    QTest::newRow("deaf") << "deaf" << 5;
    QTest::newRow("burst") << "burst" << 20;
}

void TestRushLoad::attackLeavesTheContestantServed()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    Host host;
    // Short deadlines, so that the host's answers to the attack come within the test.
    host.service.ServerSocket.setSilenceTimeout(300);
    host.service.ServerSocket.setLoginTimeout(800);
    const AttackKind attackKind = LoadOptions::attackFromName(kind);
    LoadAttack attack(attackFor(host.port(), attackKind, count));
    attack.start();
    // The contestant starts only after every attack connection is open, so it logs in under the
    // full load.
    QTRY_VERIFY_WITH_TIMEOUT(attack.summary().opened >= count, 10000);

    // One contestant at 30 ms and one rush.
    LoadConfig config = configFor(host.port(), {{1, QStringLiteral("Fine")}}, {{1, 30}}, 1);
    config.quiet = true;
    Run run(config);
    QSignalSpy finished(&run.run, &LoadRun::finished);
    run.run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.allLoggedIn(), 10000);

    switch (attackKind) {
    case AttackKind::Idle:
        // Silent connections are closed, and never more of them are kept than the host's limit.
        QTRY_VERIFY_WITH_TIMEOUT(attack.summary().closedByHost >= count, 10000);
        // No more bare connections remain than the wire server's default limit.
        QVERIFY(bareConnections(host) <= WireServer::kDefaultMaxBareConnections);
        // Idle connections never send a byte.
        QCOMPARE(attack.summary().bytesSent, 0);
        break;
    case AttackKind::Slow:
        // A log-in that never completes meets the log-in deadline; none ever logs in.
        QTRY_VERIFY_WITH_TIMEOUT(attack.summary().closedByHost >= count, 10000);
        // Slow connections never finish a log-in.
        QCOMPARE(attack.summary().logInsSent, 0);
        break;
    case AttackKind::Oversized:
        QTRY_VERIFY_WITH_TIMEOUT(attack.summary().closedByHost >= 2 * count, 10000);
        break;
    case AttackKind::Deaf: {
        QTRY_COMPARE(attack.summary().accepted, count);
        // Deaf contestants log in and stay; the one real contestant makes count + 1.
        QCOMPARE(host.service.ServerSocket.loggedInCount(), count + 1);
        // Broadcasts pile up at the deaf contestants until the host drops them; the one that
        // reads gets them all and stays.
        const QString large(60000, u'x');
        // Up to 1000 broadcasts of 60,000 characters, 2 ms apart, stopping once only one
        // contestant is left; qWait lets the host write and close between sends.
        for (int i = 0; i < 1000 && host.service.ServerSocket.loggedInCount() > 1; ++i) {
            host.service.broadcast(large);
            QTest::qWait(2);
        }
        QCOMPARE(host.service.ServerSocket.loggedInCount(), 1);
        // The contestant that reads every broadcast keeps its connection.
        QCOMPARE(run.contestant(1)->state(), LoadContestant::State::LoggedIn);
        break;
    }
    case AttackKind::Burst: {
        // A round is complete when every log-in of the burst has been answered, accepted or
        // refused.
        QTRY_VERIFY_WITH_TIMEOUT(
            !attack.summary().rounds.isEmpty() &&
                attack.summary().rounds[0].accepted + attack.summary().rounds[0].refused == count,
            10000);
        const AttackSummary::Round round = attack.summary().rounds[0];
        // Numbers 60 down to 41: none of them is the contestant's.
        QCOMPARE(round.accepted, count);
        QCOMPARE(round.joined, count);
        QCOMPARE(round.answerMs.size(), count);
        break;
    }
    case AttackKind::None:
        QFAIL("no attack");
    }

    // The rush starts only after the attack's checks, so the contestant's buzz is timed while the
    // attack connections that remain are still open.
    host.startRush();
    QVERIFY(finished.wait(10000));
    const LoadSummary summary = run.run.summary();
    QCOMPARE(summary.endReason, QStringLiteral("1 rush(es) done"));
    QCOMPARE(summary.rushes.size(), 1);
    QCOMPARE(summary.rushes[0].winner, QStringLiteral("1,Fine"));
    QCOMPARE(summary.rushes[0].buzzes.value(0).hostText, host.result(QStringLiteral("1,Fine")));
    QVERIFY(summary.rushes[0].buzzes.value(0).hostMs);
    // The 120 s duration has not passed, so the attack is still running.
    QVERIFY(!attack.isFinished());

    // Nobody of the attack ever took a seat it should not have.
    for (const QString &name : host.userNames()) {
        // Allowed are empty names, the contestant's, and names holding ",Burst ", the burst
        // attack's log-ins.
        QVERIFY2(name.isEmpty() || name == QLatin1String("1,Fine") || name.contains(QLatin1String(",Burst ")),
                 qPrintable(name));
    }
    attack.stop(QStringLiteral("test over"));
    QTRY_VERIFY(attack.isFinished());
    // The summary carries the reason given to stop().
    QVERIFY2(attack.summary().text().contains(QStringLiteral("ended: test over")),
             qPrintable(attack.summary().text()));
}

// Sixty log-ins at once, one per seat, must all be answered and accepted.
void TestRushLoad::burstOfSixtyAllAnswered()
{
    Host host;
    LoadAttack attack(attackFor(host.port(), AttackKind::Burst, 60));
    QStringList status;
    attack.setStatus([&status](const QString &line) { status << line; });
    attack.start();
    QTRY_VERIFY_WITH_TIMEOUT(
        !attack.summary().rounds.isEmpty() && attack.summary().rounds[0].answerMs.size() == 60, 20000);
    const AttackSummary summary = attack.summary();
    const AttackSummary::Round &round = summary.rounds[0];
    QCOMPARE(round.joined, 60);
    QCOMPARE(round.accepted, 60);
    QCOMPARE(round.refused, 0);
    // Every seat is taken, by the number each was meant to have.
    QStringList expected;
    // Burst k + 1 takes seat 60 − k: "60,Burst 1" down to "1,Burst 60".
    for (int k = 0; k < 60; ++k)
        expected << QStringLiteral("%1,Burst %2").arg(60 - k).arg(k + 1);
    expected.sort();
    QCOMPARE(host.userNames(), expected);
    // Answer times are sorted, from first answered to last.
    QVERIFY(std::is_sorted(round.answerMs.cbegin(), round.answerMs.cend()));
    const QString text = summary.text();
    QVERIFY2(text.contains(QStringLiteral("Burst 1: 60 joined, 60 answered (60 accepted, 0 refused)")),
             qPrintable(text));
    QVERIFY(std::any_of(status.cbegin(), status.cend(), [](const QString &l) {
        return l.startsWith(QLatin1String("burst 1: 60 of 60 log-ins answered (60 accepted)"));
    }));

    // The next round closes them all first and joins again.
    QTRY_VERIFY_WITH_TIMEOUT(summary.rounds.size() < attack.summary().rounds.size() &&
                                 attack.summary().rounds[1].accepted == 60,
                             20000);
    attack.stop(QStringLiteral("test over"));
    QTRY_VERIFY(attack.isFinished());
    // Stopping closes every connection the attack held.
    QTRY_COMPARE(host.service.ServerSocket.connectionCount(), 0);
}

void TestRushLoad::attackEnds_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("its duration passes") << true << "0.5 s passed" << 0;
    QTest::newRow("the host is not listening") << false << "is not listening" << 1;
}

// A slow attack of 30 connections for 0.5 s; the row decides whether a host listens.
void TestRushLoad::attackEnds()
{
    QFETCH(bool, listening);
    QFETCH(QString, reason);
    QFETCH(int, exitCode);
    std::unique_ptr<Host> host;
    quint16 port = 0;
    if (listening) {
        host = std::make_unique<Host>();
        port = host->port();
    } else {
        // The probe closes at the end of this branch, so nothing listens on the port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    // Slow connections would stay for the host's 10 s log-in deadline: only the bound ends them.
    LoadAttack attack(attackFor(port, AttackKind::Slow, 30, 0.5));
    QSignalSpy finished(&attack, &LoadAttack::finished);
    attack.start();
    QVERIFY(finished.wait(10000));
    const AttackSummary summary = attack.summary();
    // The row's reason text must appear in the end reason.
    QVERIFY2(summary.endReason.contains(reason), qPrintable(summary.endReason));
    QCOMPARE(attack.exitCode(), exitCode);
    if (!host)
        return;
    QCOMPARE(summary.opened, 30);
    // 0.5 s is far below the host's 10 s log-in deadline, so the host closes none; the attack
    // itself closes all 30.
    QCOMPARE(summary.closedByHost, 0);
    QCOMPARE(summary.openAtEnd, 30);
    // Everything it opened is closed, and it opens nothing more.
    QTRY_COMPARE(host->service.ServerSocket.connectionCount(), 0);
    // Waits two reopen pauses to show that nothing is opened again after the end.
    QTest::qWait(2 * LoadAttack::kReopenPauseMs);
    QCOMPARE(host->service.ServerSocket.connectionCount(), 0);
}

void TestRushLoad::signalWatcher()
{
    // Raises each signal in this process; the watcher must report it through its signalled signal
    // with the signal's number.
    for (int number : {SIGINT, SIGTERM}) {
        // Built anew in each pass; the previous watcher is destroyed and gives the handlers back,
        // so this one can be active.
        SignalWatcher watcher;
        QVERIFY(watcher.isActive());
        QSignalSpy spy(&watcher, &SignalWatcher::signalled);
        ::raise(number);
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.takeFirst().at(0).toInt(), number);
    }
    // Only one watcher holds the handlers at a time.
    SignalWatcher first;
    // The first watcher still holds the handlers, so the second is inactive.
    SignalWatcher second;
    QVERIFY(first.isActive());
    QVERIFY(!second.isActive());
}

void TestRushLoad::programEndsCleanlyOnSigterm()
{
    Host host;
    QProcess load;
    // RUSHLOAD_PATH is the path of the built program given to the test; two contestants at 10 ms
    // and 200 ms.
    load.start(QStringLiteral(RUSHLOAD_PATH), {"--contestants", "4,Four", "9,Nine", "--offset", "4=10,9=200",
                                               "--port", QString::number(host.port())});
    QVERIFY(load.waitForStarted(5000));
    QTRY_COMPARE(host.userNames(), (QStringList{"4,Four", "9,Nine"}));
    host.startRush();
    QTRY_COMPARE(host.referee.buzzCount(), 2);
    QByteArray output;
    // Each read drains the output buffer, so the output is kept across the polls until the awaited
    // broadcast line shows up.
    QTRY_VERIFY((output += load.readAllStandardOutput()).contains("broadcast 2:9,Nine  "));
    // terminate() sends SIGTERM on Unix; the program must still end normally, exit 0 and print its
    // summary.
    load.terminate();
    QTRY_COMPARE(load.state(), QProcess::NotRunning);
    QCOMPARE(load.exitStatus(), QProcess::NormalExit);
    QCOMPARE(load.exitCode(), 0);
    // Joins what was read so far with what the program wrote before it exited.
    const QString out = QString::fromUtf8(output + load.readAllStandardOutput());
    QVERIFY2(
        out.contains(QStringLiteral("2 logged in, 0 not logged in, 1 rush; ended: terminated (SIGTERM)")),
        qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Rush 1: winner 4,Four\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("over 2 buzzes")), qPrintable(out));
    // The program's contestants closed their connections, so the host has no rows left.
    QTRY_VERIFY(host.userNames().isEmpty());
}

// A host name instead of a numeric address: exit code 2, the message on standard error, nothing on
// standard output.
void TestRushLoad::programRejectsBadOptions()
{
    QProcess load;
    load.start(QStringLiteral(RUSHLOAD_PATH), {"--count", "3", "--host", "quiz.example"});
    QVERIFY(load.waitForFinished(10000));
    QCOMPARE(load.exitCode(), 2);
    const QString err = QString::fromUtf8(load.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("rushload: --host takes a numeric IPv4 address")),
             qPrintable(err));
    QVERIFY(load.readAllStandardOutput().isEmpty());
}

// Six oversized connections for one second from the program, with no contestants.
void TestRushLoad::programRunsAnAttackAlone()
{
    Host host;
    QProcess load;
    load.start(QStringLiteral(RUSHLOAD_PATH), {"--attack", "oversized", "--attack-count", "6", "--duration",
                                               "1", "--port", QString::number(host.port())});
    QVERIFY(load.waitForStarted(5000));
    // The host runs on this thread's event loop: it goes on while the program runs.
    QTRY_COMPARE_WITH_TIMEOUT(load.state(), QProcess::NotRunning, 20000);
    QCOMPARE(load.exitStatus(), QProcess::NormalExit);
    QCOMPARE(load.exitCode(), 0);
    const QString out = QString::fromUtf8(load.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral(
                 "=== rushload attack summary: oversized, 6 connection(s); ended: 1 s passed")),
             qPrintable(out));
    // With no contestants, only the attack summary is printed.
    QVERIFY2(!out.contains(QStringLiteral("=== rushload summary")), qPrintable(out));
    const QRegularExpression closed(QStringLiteral("closed by the host: (\\d+)"));
    const auto m = closed.match(out);
    // The host closed at least one connection per attack connection.
    QVERIFY2(m.hasMatch() && m.captured(1).toInt() >= 6, qPrintable(out));
    QTRY_VERIFY(host.userNames().isEmpty());
}

// Builds a main on QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestRushLoad)
#include "tst_rushload.moc"
