/*
 * Tests for the rush record: RushRecord appends one JSON object per line for each rush or score
 * change, RushReferee inside the main window feeds it, and SessionRecord turns the lines into CSV
 * and per-contestant figures for the statistics window. Some tests call RushRecord's sequence
 * directly (began, released, an entry per contestant, then end). Others drive the referee of a
 * Tfrmmain built on a temporary folder with inline threading. Each then reads the file back with
 * readLines. A fixed three-rush record and a small CSV splitter let exported text be compared
 * field by field, and ScriptedDialogs supplies queued answers and records what was asked or shown.
 */
#include "ErrorReporting.h"
#include "IniFile.h"
#include "RushRecord.h"
#include "RushReferee.h"
#include "ScriptedDialogs.h"
#include "ResultsStrip.h"
#include "SessionRecord.h"
#include "Tfrm_stats.h"
#include "Tfrmmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns one object per non-blank line of a JSON-lines file. When broken is given, it counts
// lines that are not a JSON object, plus one more if the file does not end in a newline, since
// that last line may be cut even if it parses. For example, {"a":1} newline {"b":2} with no final
// newline gives two objects and broken = 1. If the file cannot be opened the list is empty and
// *broken keeps the caller's value.
QList<QJsonObject> readLines(const QString &path, int *broken = nullptr)
{
    QList<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = file.readAll();
    if (broken)
        *broken = 0;
    // A file ending in a newline splits into a trailing empty piece, which the isEmpty check skips
    // along with blank lines.
    for (const QByteArray &line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            if (broken)
                ++*broken;
            continue;
        }
        lines << doc.object();
    }
    if (broken && !all.isEmpty() && !all.endsWith('\n'))
        ++*broken; // a last line cut short
    return lines;
}

// Referee times in these tests are in nanoseconds: a buzz at kSecond / 5 after a start at 0 reads
// as 200 ms, "0'2000\"", and kSecond / 10 is stored as 100000 arrival microseconds.
constexpr std::int64_t kSecond = 1'000'000'000;

} // namespace

class TestRushRecord : public QObject
{
    Q_OBJECT
private slots:
    // Test mode keeps QStandardPaths away from the user's real locations. The quit flag keeps a
    // closed window from ending the application before later slots run.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void lineHoldsEveryField();
    void rushesOfTheWindow();
    void readOnlyFolderSaidOnce();
    void killedWhileWritingLeavesWholeLines();
    void stripFollowsTheRush();
    void csvReadsBack();
    void exportFromTheMenu();
    void statisticsFromAFixedRecord();
    void scoresLines();
    void lastScoresReadBack_data();
    void lastScoresReadBack();
};

namespace {

// Three rushes as the record holds them: Alpha wins two, Beta one and fouls once.
QList<QJsonObject> fixedRecord()
{
    // Contestants are listed in arrival order, so number 2 comes first in the second and third
    // rushes. In the cancelled rush number 2 fouled and has null arrival and reaction. The comma
    // inside number 1's team makes the CSV quote that field.
    const char *lines[] = {
        R"({"start":"2026-12-13T06:00:00.000Z","countdown":3,"outcome":"closed","contestants":[)"
        R"({"number":1,"team":"红队,二班","address":"127.0.0.1:4001","arrivalMicros":150000,"reaction":"0'1500\"","foul":false,"winner":true},)"
        R"({"number":2,"team":"Beta","address":"127.0.0.1:4002","arrivalMicros":300000,"reaction":"0'3000\"","foul":false,"winner":false}]})",
        R"({"start":"2026-12-13T06:01:00.000Z","countdown":0,"outcome":"cancelled","contestants":[)"
        R"({"number":2,"team":"Beta","address":"127.0.0.1:4002","arrivalMicros":null,"reaction":null,"foul":true,"winner":false},)"
        R"({"number":1,"team":"红队,二班","address":"127.0.0.1:4001","arrivalMicros":250000,"reaction":"0'2500\"","foul":false,"winner":true}]})",
        R"({"start":"2026-12-13T06:02:00.000Z","countdown":0,"outcome":"closed","contestants":[)"
        R"({"number":2,"team":"Beta","address":"127.0.0.1:4002","arrivalMicros":120000,"reaction":"0'1200\"","foul":false,"winner":true},)"
        R"({"number":1,"team":"红队,二班","address":"127.0.0.1:4001","arrivalMicros":400000,"reaction":"0'4000\"","foul":false,"winner":false}]})",
    };
    QList<QJsonObject> rushes;
    for (const char *line : lines)
        rushes << QJsonDocument::fromJson(QByteArray(line)).object();
    return rushes;
}

// CSV fields of one line, quotes taken off.
QStringList csvFields(const QString &line)
{
    // Splits on commas outside quotes. Inside quotes a doubled quote becomes one quote and a comma
    // is kept. For example, a,"b,""c""" gives a and b,"c". Only the one line is split, so embedded
    // line breaks are not handled.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is pushed after the loop, so an empty line yields one empty field and a
    // trailing comma yields a final empty field.
    fields << field;
    return fields;
}

} // namespace

// Drives RushRecord by hand in the order it expects: began with the countdown, released with the
// start time, one entry per contestant with its address, then end with the outcome, which writes
// the single line.
void TestRushRecord::lineHoldsEveryField()
{
    QTemporaryDir dir;
    RushRecord record(dir.filePath(QStringLiteral("rush-record.jsonl")));
    record.began(3);
    const QDateTime start = QDateTime::currentDateTime();
    record.released(start);
    RushRecordEvent won;
    won.kind = RushRecordEvent::Kind::Entry;
    won.seat = 7;
    // The user name carries the seat number before its first comma. The stored team keeps
    // everything after it, comma included, as the team check below shows.
    won.userName = QStringLiteral("7,红队,二班");
    won.winner = true;
    won.result = QStringLiteral("0'1234\"");
    won.micros = 123400;
    record.entry(won, QStringLiteral("127.0.0.1:40001"));
    RushRecordEvent fouled;
    fouled.kind = RushRecordEvent::Kind::Entry;
    fouled.seat = 9;
    fouled.userName = QStringLiteral("9,Blue");
    fouled.foul = true;
    // No micros are set for the foul, and its arrivalMicros and reaction come out as JSON null
    // rather than zero.
    fouled.result = QStringLiteral("犯规");
    record.entry(fouled, QStringLiteral("127.0.0.1:40002"));
    QString why;
    // end returns false and fills why when the line cannot be written.
    QVERIFY(record.end(QStringLiteral("closed"), &why));
    QVERIFY(!record.inProgress());

    const QList<QJsonObject> lines = readLines(record.path());
    QCOMPARE(lines.size(), 1);
    const QJsonObject line = lines[0];
    QCOMPARE(line.value(QStringLiteral("countdown")).toInt(), 3);
    QCOMPARE(line.value(QStringLiteral("outcome")).toString(), QStringLiteral("closed"));
    const QDateTime stamped = QDateTime::fromString(line.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
    QVERIFY(stamped.isValid());
    // The start is written with milliseconds, so the parsed stamp must lie within 2 ms of the
    // released time.
    QVERIFY(qAbs(stamped.msecsTo(start)) < 2);
    const QJsonArray contestants = line.value(QStringLiteral("contestants")).toArray();
    QCOMPARE(contestants.size(), 2);
    const QJsonObject a = contestants[0].toObject();
    QCOMPARE(a.value(QStringLiteral("number")).toInt(), 7);
    QCOMPARE(a.value(QStringLiteral("team")).toString(), QStringLiteral("红队,二班"));
    QCOMPARE(a.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.1:40001"));
    QCOMPARE(a.value(QStringLiteral("arrivalMicros")).toInteger(), 123400);
    QCOMPARE(a.value(QStringLiteral("reaction")).toString(), QStringLiteral("0'1234\""));
    QCOMPARE(a.value(QStringLiteral("foul")).toBool(), false);
    QCOMPARE(a.value(QStringLiteral("winner")).toBool(), true);
    // Only the presence of the key is checked, whatever its value.
    QVERIFY(a.contains(QStringLiteral("tieWithPrevious")));
    const QJsonObject b = contestants[1].toObject();
    QCOMPARE(b.value(QStringLiteral("foul")).toBool(), true);
    QVERIFY(b.value(QStringLiteral("arrivalMicros")).isNull());
    QVERIFY(b.value(QStringLiteral("reaction")).isNull());
}

// The window records its rushes as the referee runs them: a closed one, a cancelled one, and the
// one still going when the program ends.
void TestRushRecord::rushesOfTheWindow()
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    const QString path = dir.filePath(QStringLiteral("rush-record.jsonl"));
    {
        // The window is given the temporary folder, and its record file is the rush-record.jsonl
        // read below.
        Tfrmmain w(dir.path(), QString(), nullptr, nullptr, HostCore::Threading::Inline);
        RushReferee &referee = w.referee();
        referee.seatTaken(1, QStringLiteral("1,Alpha"));
        referee.seatTaken(2, QStringLiteral("2,Beta"));
        referee.prepare();
        referee.start(0, kSecond);
        // Number 2 buzzes 250 ms in, ahead of number 1 at 500 ms, so it is listed first in the
        // closed rush's contestants.
        referee.buzz(2, kSecond / 4);
        referee.buzz(1, kSecond / 2);
        referee.cancel(); // after the rush closed: nothing more
        referee.prepare();
        referee.start(10 * kSecond, kSecond);
        referee.buzz(1, 10 * kSecond + kSecond / 10);
        referee.cancel(); // half-way
        referee.prepare();
        referee.start(20 * kSecond, kSecond);
        // While the third rush runs, only the two finished rushes are in the file; a rush's line
        // is written when it ends.
        QCOMPARE(readLines(path).size(), 2);
        // What the web port serves as the session's record is the file's lines, as one array.
        QJsonParseError error;
        // sessionJson must parse as a JSON array whose entries equal the file's lines in order.
        const QJsonArray served = QJsonDocument::fromJson(w.record().sessionJson(), &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(served.size(), 2);
        for (qsizetype i = 0; i < served.size(); ++i)
            QCOMPARE(served[i].toObject(), readLines(path)[i]);
    } // the program ends during the third rush
    // Destroying the window ended the running rush, which was written as a third line with outcome
    // "interrupted".
    const QList<QJsonObject> lines = readLines(path);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].value(QStringLiteral("outcome")).toString(), QStringLiteral("closed"));
    QCOMPARE(lines[0].value(QStringLiteral("contestants")).toArray().size(), 2);
    QCOMPARE(lines[0].value(QStringLiteral("contestants")).toArray()[0].toObject().value(QStringLiteral("team")).toString(),
             QStringLiteral("Beta"));
    QCOMPARE(lines[1].value(QStringLiteral("outcome")).toString(), QStringLiteral("cancelled"));
    QCOMPARE(lines[1].value(QStringLiteral("contestants")).toArray().size(), 1);
    // Only the contestant that buzzed before the cancel is listed: 10.1 s minus the 10 s start is
    // 100000 µs.
    QCOMPARE(lines[1].value(QStringLiteral("contestants")).toArray()[0].toObject().value(QStringLiteral("arrivalMicros")).toInteger(),
             100000);
    QCOMPARE(lines[2].value(QStringLiteral("outcome")).toString(), QStringLiteral("interrupted"));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestRushRecord::readOnlyFolderSaidOnce()
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    Tfrmmain w(dir.path(), QString(), nullptr, nullptr, HostCore::Threading::Inline);
    w.show();
    // The folder is made read-only after the window exists, so the first write of a rush line
    // fails.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    RushReferee &referee = w.referee();
    referee.seatTaken(1, QStringLiteral("1,Alpha"));
    referee.prepare();
    // Ending a rush by cancel makes the record try to write; the failure appears in the
    // RecordNotice label instead of a dialog.
    referee.cancel();
    QVERIFY(w.RecordNotice->isVisible());
    const QString said = w.RecordNotice->text();
    // The text starts with the fixed prefix and names the file.
    QVERIFY2(said.startsWith(QStringLiteral("抢答记录无法写入：")), qPrintable(said));
    QVERIFY(said.contains(QStringLiteral("rush-record.jsonl")));
    referee.prepare();
    referee.start(0, kSecond);
    referee.buzz(1, kSecond / 5);
    QCOMPARE(w.RecordNotice->text(), said); // said once
    // No box holds the keys, and the rush went on.
    QVERIFY(dialogs.shown.isEmpty());
    // The failed write did not stop timing: 200 ms reads as "0'2000\"".
    QCOMPARE(referee.result(1), QStringLiteral("0'2000\""));
    // Write permission is restored so QTemporaryDir can remove the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("rush-record.jsonl"))));
}

// A program killed while it appends leaves every line it wrote before whole.
void TestRushRecord::killedWhileWritingLeavesWholeLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rush-record.jsonl"));
    // Lines of different lengths, made before the child exists.
    QList<QByteArray> lines;
    // Sixty-four lines whose team is one character repeated i * 40 + 1 times, so any mixing of two
    // lines would show as a length that does not fit its n.
    for (int i = 0; i < 64; ++i) {
        QJsonObject o;
        o.insert(QStringLiteral("n"), i);
        o.insert(QStringLiteral("team"), QString(i * 40 + 1, QChar(0x961F)));
        // The lines are built before the fork, so the child only appends.
        lines << QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    // The child loops forever calling appendLine, never returning into the test framework; only
    // the kill below ends it.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        for (int i = 0;; ++i)
            RushRecord::appendLine(path, lines[i % lines.size()], nullptr);
    }
    // Waiting for more than 200,000 bytes means many appends have run, so the kill is likely to
    // land during one.
    QTRY_VERIFY(QFileInfo(path).size() > 200'000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have died by the signal, not by exiting.
    QVERIFY(WIFSIGNALED(status));
    int broken = -1;
    const QList<QJsonObject> read = readLines(path, &broken);
    // Zero broken lines, the last included, means the kill left either a whole line or nothing of
    // the one being appended.
    QCOMPARE(broken, 0);
    QVERIFY(read.size() > 10);
    for (const QJsonObject &o : read)
        QCOMPARE(o.value(QStringLiteral("team")).toString().size(), o.value(QStringLiteral("n")).toInt() * 40 + 1);
}

// Setting the foul handling to list index 1 before the window reads Rush.ini makes an early buzz
// count as a foul that is shown.
void TestRushRecord::stripFollowsTheRush()
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    IniFile(dir.filePath(QStringLiteral("Rush.ini"))).writeInteger(QStringLiteral("QDServer"), QStringLiteral("IllegalityType"), 1);
    Tfrmmain w(dir.path(), QString(), nullptr, nullptr, HostCore::Threading::Inline);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.Strip->isVisible());
    // F5 on the window shows the strip, and the second F5 below hides it.
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(w.Strip->isVisible());
    RushReferee &referee = w.referee();
    for (int n = 1; n <= 3; ++n)
        referee.seatTaken(n, QStringLiteral("%1,Team %1").arg(n));
    referee.prepare();
    // A buzz after prepare but before start is early and is judged a foul.
    referee.buzz(3, 1); // an early buzz: a foul
    referee.start(0, kSecond);
    referee.buzz(2, kSecond / 4);
    // After the first real buzz the strip holds two rows: the winner and the foul.
    QCOMPARE(w.Strip->rows().size(), 2);
    referee.buzz(1, kSecond / 4 + kSecond / 100);
    // Rows run winner first, then later arrivals, with the foul last. Number 1 arrived 10 ms after
    // the winner, shown as "+10.0 ms".
    const QList<PhotoFinishRow> rows = w.Strip->rows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].seat, 2);
    QVERIFY(rows[0].winner);
    QCOMPARE(rows[1].seat, 1);
    QCOMPARE(rows[1].gap, QStringLiteral("+10.0 ms"));
    QVERIFY(rows[2].foul);
    // The keys still reach the window: F5 hides the strip.
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(!w.Strip->isVisible());
    QVERIFY(dialogs.shown.isEmpty());
}

void TestRushRecord::csvReadsBack()
{
    const QList<QJsonObject> rushes = fixedRecord();
    QVERIFY(!rushes[0].isEmpty());
    const QByteArray csv = SessionRecord::toCsv(rushes);
    // The export starts with the UTF-8 byte order mark, and rows end with CRLF.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A header plus one row per contestant: three rushes of two contestants each make seven lines.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(csvFields(lines[0]), QStringList({"轮次", "开始时间", "结果", "序号", "参赛队", "地址", "到达(微秒)", "耗时",
                                                "犯规", "抢答成功"}));
    // The rush number counts from 1. The quoted team comes back whole with its comma, and the
    // booleans are written as 否 and 是.
    QCOMPARE(csvFields(lines[1]), QStringList({"1", "2026-12-13T06:00:00.000Z", "closed", "1", "红队,二班", "127.0.0.1:4001",
                                                "150000", "0'1500\"", "否", "是"}));
    // The fouled contestant's null arrival and reaction become empty fields.
    QCOMPARE(csvFields(lines[3]), QStringList({"2", "2026-12-13T06:01:00.000Z", "cancelled", "2", "Beta", "127.0.0.1:4002",
                                                "", "", "是", "否"}));
}

void TestRushRecord::exportFromTheMenu()
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    Tfrmmain w(dir.path(), QString(), nullptr, nullptr, HostCore::Threading::Inline);
    RushReferee &referee = w.referee();
    referee.seatTaken(3, QStringLiteral("3,蓝队"));
    referee.prepare();
    referee.start(0, kSecond);
    referee.buzz(3, kSecond / 2);
    const QString target = dir.filePath(QStringLiteral("out.csv"));
    // The save path is queued before exportExecute asks for it.
    dialogs.saveAnswers << target;
    w.exportExecute();
    QCOMPARE(dialogs.savesAsked.value(0).filter, QStringLiteral("CSV 文件 (*.csv)"));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The three BOM bytes are dropped before decoding.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(csvFields(lines[1]).value(4), QStringLiteral("蓝队"));
    // Column 7 holds the reaction, 500 ms as "0'5000\"".
    QCOMPARE(csvFields(lines[1]).value(7), QStringLiteral("0'5000\""));
}

void TestRushRecord::statisticsFromAFixedRecord()
{
    // Figures come from the fixed record, with number 1 first.
    const QList<SessionRecord::ContestantFigures> figures = SessionRecord::figures(fixedRecord());
    QCOMPARE(figures.size(), 2);
    const SessionRecord::ContestantFigures &alpha = figures[0];
    QCOMPARE(alpha.number, 1);
    QCOMPARE(alpha.team, QStringLiteral("红队,二班"));
    // Alpha's three rushes include the cancelled one, so the cancelled rush still counts toward
    // rushes and wins.
    QCOMPARE(alpha.rushes, 3);
    QCOMPARE(alpha.wins, 2);
    QCOMPARE(alpha.fouls, 0);
    // Alpha's arrivals 150000, 250000 and 400000 give the middle value 250000 as median and the
    // smallest as best.
    QCOMPARE(alpha.median(), 250000);
    QCOMPARE(alpha.best(), 150000);
    const SessionRecord::ContestantFigures &beta = figures[1];
    QCOMPARE(beta.rushes, 3);
    QCOMPARE(beta.wins, 1);
    QCOMPARE(beta.fouls, 1);
    // Beta's fouled rush has no arrival, leaving 300000 and 120000; with an even count the median
    // is their mean, 210000.
    QCOMPARE(beta.median(), (120000 + 300000) / 2);
    QCOMPARE(beta.best(), 120000);

    Tfrm_stats window;
    window.setRushes(fixedRecord());
    QCOMPARE(window.table()->rowCount(), 2);
    // The median is shown as milliseconds with one decimal, 250000 µs as "250.0 ms".
    QCOMPARE(window.table()->item(0, 5)->text(), QStringLiteral("250.0 ms"));
    QCOMPARE(window.table()->item(1, 4)->text(), QStringLiteral("1"));
    window.resize(800, 600);
    window.show();
    // If the save button is disabled, the chart's text property is printed as the failure message.
    QVERIFY2(window.saveButton()->isEnabled(), qPrintable(window.chart()->property("text").toString()));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    ScriptedDialogs dialogs;
    // The PNG path is queued before the save button asks for it.
    dialogs.saveAnswers << png;
    window.saveButton()->click();
    QImage saved(png);
    QVERIFY(!saved.isNull());
    QVERIFY(saved.width() > 100);
}

// Each judgement appends the scores as they stand, with the judgement; a clear appends an empty
// table. The rush lines around them are untouched.
void TestRushRecord::scoresLines()
{
    QTemporaryDir dir;
    RushRecord record(dir.filePath(QStringLiteral("rush-record.jsonl")));
    // A rush with no contestants, ended so that a rush line comes before the score lines.
    record.began(0);
    QString why;
    QVERIFY(record.end(QStringLiteral("closed"), &why));
    RushRecordEvent judged;
    judged.kind = RushRecordEvent::Kind::Judged;
    judged.seat = 4;
    judged.userName = QStringLiteral("4,红队");
    judged.correct = false;
    judged.points = -5;
    judged.scorer = QStringLiteral("红队");
    // scores takes the whole table of scorer to points, plus the judgement that led to it.
    QVERIFY(record.scores({{QStringLiteral("红队"), -5}, {QStringLiteral("1,A"), 10}}, &judged, &why));
    // An empty table with no judgement is written as a clear.
    QVERIFY(record.scores({}, nullptr, &why));

    const QList<QJsonObject> lines = readLines(record.path());
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].value(QStringLiteral("outcome")).toString(), QStringLiteral("closed"));
    const QJsonObject j = lines[1].value(QStringLiteral("judged")).toObject();
    QCOMPARE(j.value(QStringLiteral("number")).toInt(), 4);
    QCOMPARE(j.value(QStringLiteral("correct")).toBool(true), false);
    QCOMPARE(j.value(QStringLiteral("points")).toInt(), -5);
    QCOMPARE(j.value(QStringLiteral("scorer")).toString(), QStringLiteral("红队"));
    QCOMPARE(lines[1].value(QStringLiteral("scores")).toObject().value(QStringLiteral("1,A")).toInt(), 10);
    // The clear's line has no judgement, so reading the key gives null.
    QVERIFY(lines[2].value(QStringLiteral("judged")).isNull());
    QVERIFY(lines[2].value(QStringLiteral("scores")).toObject().isEmpty());
    // lastScores reads the most recent scores line, which is the empty clear.
    QVERIFY(RushRecord::lastScores(record.path()).isEmpty());
}

// Each row is raw file content and the scores lastScores should return, as name=points joined by
// spaces.
void TestRushRecord::lastScoresReadBack_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("scores"); // scorer=points, in name order
    QTest::newRow("no scores line") << QByteArray(R"({"outcome":"closed","contestants":[]})" "\n") << "";
    QTest::newRow("the last one counts")
        << QByteArray(R"({"scores":{"A":10}})" "\n" R"({"outcome":"closed"})" "\n" R"({"scores":{"A":20,"B":-5}})" "\n")
        << "A=20 B=-5";
    QTest::newRow("a torn last line is passed over")
        << QByteArray(R"({"scores":{"A":10}})" "\n" R"({"scores":{"A":3)") << "A=10";
    QTest::newRow("scores that are not an object are passed over")
        << QByteArray(R"({"scores":{"A":10}})" "\n" R"({"scores":[1,2]})" "\n") << "A=10";
    QTest::newRow("points that are not numbers are left out") << QByteArray(R"({"scores":{"A":"x","B":7}})") << "B=7";
    // 1e300 is held to 1000000000 rather than overflowing the int.
    QTest::newRow("huge points are held") << QByteArray(R"({"scores":{"A":1e300}})") << "A=1000000000";
    QTest::newRow("a cleared table") << QByteArray(R"({"scores":{"A":10}})" "\n" R"({"scores":{}})") << "";
    QTest::newRow("not JSON at all") << QByteArray("scores\n\x01\x02\"scores\"") << "";
}

void TestRushRecord::lastScoresReadBack()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, scores);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rush-record.jsonl"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content is written raw, so torn, non-object and non-JSON lines reach lastScores exactly
    // as given.
    file.write(content);
    file.close();
    QStringList seen;
    const QMap<QString, int> read = RushRecord::lastScores(path);
    // QMap iterates in key order, so the expected strings are written sorted by name.
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        seen << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    QCOMPARE(seen.join(u' '), scores);
    // A file that does not exist gives an empty map.
    QVERIFY(RushRecord::lastScores(dir.filePath(QStringLiteral("missing.jsonl"))).isEmpty());
}

// QTEST_MAIN creates the application object and runs every private slot in order, with the data
// functions feeding their tests.
QTEST_MAIN(TestRushRecord)
#include "tst_rushrecord.moc"
