/*
 * Drives the main window with its real network service on a port the system picks, checking what
 * the quiz master sees: status glyphs, lights, the title bar, dialogs and the online users window.
 * The Window fixture builds the window in a temporary directory with a ManualClock, so rush times
 * come from advancing that clock, not from waiting. TestContestant clients log in, buzz and record
 * broadcasts. The service answers on its own thread, so most checks poll with QTRY_ until the
 * window catches up. The last test holds the window's thread and checks that a raw-socket
 * contestant thread still hears the winner first.
 */
#include "Clock.h"
#include "GlyphPane.h"
#include "LabelFont.h"
#include "LightWidget.h"
#include "RushIni.h"
#include "ScriptedDialogs.h"
#include "TServerDM.h"
#include "TestContestant.h"
#include "RushReferee.h"
#include "Tfrmmain.h"
#include "Tfrm_users.h"
#include "TitleLabel.h"
#include "UserTable.h"

#include "WireFrame.h"

#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// The main window with its real network service: what the quiz master sees and does.
class TestHostWindow : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points the standard locations at test directories, so the window never reads or
    // writes the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void rushDrivenByKeys();
    void stopFromServerGlyph();
    void exitAsksWhileConnected();
    void onlineUsersWindowFollowsTheTable();
    void winnerAnnouncedWhileTheWindowIsBusy_data();
    void winnerAnnouncedWhileTheWindowIsBusy();
};

namespace {
// Clock ticks per second: advancing half of it between start and buzz yields the time 0'5000", a
// quarter yields 0'2500".
constexpr std::int64_t kSecond = 1'000'000'000;

// Members are built in declaration order, so dir and clock exist before w takes their path and
// address, and they outlive it.
struct Window
{
    Window() : w(dir.path(), QString(), nullptr, &clock)
    {
        // The address goes into the settings before InitServiceForm starts the service.
        RushIni::write(w.RushIni, RushIni::IpAddress, QStringLiteral("127.0.0.1"));
        w.setServicePort(0);
        w.show();
        w.InitServiceForm();
        // After start, address lookups report loopback and succeed.
        w.ServerDM->setLocalAddressLookup([](QString &a) {
            a = QStringLiteral("127.0.0.1");
            return true;
        });
    }
    // The port the server actually bound, which every contestant connects to.
    quint16 port() const { return w.ServerDM->serverPort(); }
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    ManualClock clock;
    Tfrmmain w;
};
} // namespace

void TestHostWindow::rushDrivenByKeys()
{
    Window host;
    QVERIFY(host.w.ServerDM->active());
    // The port the test asked for (an ephemeral one), not the contest port.
    QVERIFY(host.port() != WireServer::portFromEnvironment());
    // Glyph 0 is the running service; the stop test sees 1 once it is stopped.
    QTRY_COMPARE(host.w.ServerStatus->imageIndex(), 0);
    TestContestant a(host.port(), QStringLiteral("4,Alpha"));
    TestContestant b(host.port(), QStringLiteral("9,Beta"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    // The service runs on its own thread: the window learns of it a moment later.
    QTRY_COMPARE(host.w.ServerStatus->caption(), QStringLiteral("2"));
    // The light index is the number before the comma in the user name; yellow marks a connected
    // contestant.
    QTRY_COMPARE(host.w.Lights[4]->color(), QColor(255, 255, 0));

    host.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host.w));
    // F12 prepares (rush glyph 0) and F9 starts (glyph 1), which contestants hear as "3" then "0".
    QTest::keyClick(&host.w, Qt::Key_F12);
    QTRY_COMPARE(host.w.RushStatus->imageIndex(), 0);
    QTest::keyClick(&host.w, Qt::Key_F9);
    QTRY_COMPARE(host.w.RushStatus->imageIndex(), 1);
    QTRY_COMPARE(b.broadcasts(), (QStringList{"3", "0"}));

    host.clock.advance(kSecond / 2);
    b.buzz(1009);
    // Every contestant hears the winner, then the winner with the time taken since the start.
    QTRY_COMPARE(a.broadcasts(), (QStringList{"3", "0", "1:9,Beta", "2:9,Beta  0'5000\""}));
    QTRY_COMPARE(host.w.Titlebar->text(), QStringLiteral("9,Beta 抢答成功！"));
    QTRY_COMPARE(host.w.Lights[9]->color(), QColor(255, 0, 0));
    // The window's mirror of the user table has the result.
    const auto resultOf = [&host](const QString &name) {
        for (const UserRow &row : host.w.core().users.rows()) {
            if (row.Username == name)
                return row.ApplicationName;
        }
        return QStringLiteral("<no row>");
    };
    QTRY_COMPARE(resultOf(QStringLiteral("9,Beta")), QStringLiteral("0'5000\""));

    // F6 cancels: "6" goes out, the default title returns, the winner's light goes back to yellow
    // and the rush glyph clears.
    QTest::keyClick(&host.w, Qt::Key_F6);
    QTRY_COMPARE(a.broadcasts().last(), QStringLiteral("6"));
    QTRY_COMPARE(host.w.Titlebar->text(), QStringLiteral("Ventrel软件"));
    QTRY_COMPARE(host.w.Lights[9]->color(), QColor(255, 255, 0));
    QTRY_COMPARE(host.w.RushStatus->imageIndex(), -1);
}

void TestHostWindow::stopFromServerGlyph()
{
    Window host;
    TestContestant a(host.port(), QStringLiteral("4,Alpha"));
    QVERIFY(a.logIn());
    // Yes is queued as the answer to the confirmation that a double-click raises while someone is
    // connected.
    host.dialogs.answers = {Dialogs::Yes};
    host.w.ServerStatusDblClick();
    QCOMPARE(host.dialogs.shown.last().text, QStringLiteral("当前有用户连接，确定停止服务？"));
    QVERIFY(!host.w.ServerDM->active());
    QCOMPARE(host.w.ServerStatus->imageIndex(), 1);
    QCOMPARE(host.w.ServerStatus->caption(), QString());
    QCOMPARE(host.w.core().contestants(), 0);
    // Green marks a light with nobody connected.
    QTRY_COMPARE(host.w.Lights[4]->color(), QColor(0, 128, 0));
    QTRY_COMPARE(a.disconnects, 1);
    // With the service stopped, a second double-click starts it again.
    host.w.ServerStatusDblClick();
    QVERIFY(host.w.ServerDM->active());
}

void TestHostWindow::exitAsksWhileConnected()
{
    Window host;
    TestContestant a(host.port(), QStringLiteral("4,Alpha"));
    QVERIFY(a.logIn());
    // Answering No to the quit question must leave the window open.
    host.dialogs.answers = {Dialogs::No};
    host.w.exitExecute();
    QCOMPARE(host.dialogs.shown.last().text, QStringLiteral("退出？"));
    QVERIFY(host.w.isVisible());
}

namespace {

// A contestant on a thread of its own with a blocking socket, so that it goes on while the
// window's thread is held: logs in, buzzes as soon as "0" arrives, and notes when "1:" came.
class ContestantThread
{
public:
    ContestantThread(quint16 port, const QString &userName, int number)
    {
        // The thread starts in the body, after every atomic member is initialized, since run reads
        // them at once.
        m_thread = std::thread([this, port, userName, number] { run(port, userName, number); });
    }
    ~ContestantThread()
    {
        // run sees m_stop within one 50 ms receive timeout, so the join never waits long.
        m_stop = true;
        m_thread.join();
    }
    std::atomic<bool> loggedIn{false};
    std::atomic<qint64> winnerAt{0}; // steady clock, 0 until "1:" arrived
    std::atomic<bool> failed{false};

private:
    void run(quint16 port, const QString &userName, int number)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The receive timeout makes the blocking recv return -1 every 50 ms so the loop can check
        // m_stop.
        const timeval tick{0, 50'000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect sets failed and never logs in, so the test's loggedIn wait fails.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            failed = true;
            ::close(fd);
            return;
        }
        const QByteArray login = Wire::encodeLogin({userName, {}, {}, QStringLiteral("1.0")});
        ::send(fd, login.constData(), size_t(login.size()), MSG_NOSIGNAL);
        Wire::FrameDecoder decoder;
        char buffer[4096];
        // Ends once the winner is seen or on stop; later frames are ignored.
        while (!m_stop && winnerAt == 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero bytes means the server closed the connection.
            if (n == 0) {
                failed = true;
                break;
            }
            if (n < 0)
                continue; // the 50 ms tick: look at m_stop again
            decoder.append(buffer, n);
            Wire::Frame frame;
            Wire::FrameDecoder::Result result;
            // The decoder keeps partial bytes between reads and yields every complete frame it
            // holds.
            while ((result = decoder.next(&frame)) == Wire::FrameDecoder::Result::Frame) {
                if (frame.kind == Rush::FrameKind::LoginReply)
                    loggedIn = frame.accepted;
                // The buzz is sent from this thread the moment the start arrives, so it does not
                // wait on the window's thread.
                if (frame.kind == Rush::FrameKind::Broadcast && frame.text == Rush::startBroadcast()) {
                    const QByteArray buzz = Wire::encodeCodedMessage(Rush::kBuzzBase + number, {});
                    ::send(fd, buzz.constData(), size_t(buzz.size()), MSG_NOSIGNAL);
                }
                // Stamped on the same SteadyClock the test reads for windowFree, so the two are
                // comparable.
                if (frame.kind == Rush::FrameKind::Broadcast && frame.text.startsWith(u"1:"))
                    winnerAt = SteadyClock::instance().counter();
            }
            if (result == Wire::FrameDecoder::Result::Error)
                failed = true;
        }
        ::close(fd);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Holds the thread it runs on for as long as it is painted.
class SlowPaint : public QObject
{
public:
    // Returning false lets the paint go ahead after the sleep; with holdMs at 0 nothing is held.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && holdMs > 0)
            QThread::msleep(holdMs);
        return false;
    }
    unsigned long holdMs = 0;
};

// How long either holder keeps the window's thread busy.
constexpr unsigned long kHoldMs = 1500;

} // namespace

// F4 opens the online users window over the lights; it follows connections, times, fouls and
// the cancel while it is open, and the service goes on behind it.
void TestHostWindow::onlineUsersWindowFollowsTheTable()
{
    Window host;
    RushIni::write(host.w.RushIni, RushIni::IllegalityType, 1); // an early buzz is recorded
    host.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host.w));
    bool checked = false;
    // keyClick blocks inside the modal window's loop, where this single shot runs; a failed
    // QVERIFY here only returns from the lambda, so checked stays false and the final QVERIFY
    // catches it.
    QTimer::singleShot(0, this, [&] {
        auto *window = qobject_cast<Tfrm_users *>(QApplication::activeModalWidget());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("在线用户"));
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QTableView *grid = window->DBGridUsers;
        const QAbstractItemModel *model = grid->model();
        const auto cell = [model](int row, int column) { return model->index(row, column).data().toString(); };
        const auto rowOf = [&](const QString &name) {
            for (int r = 0; r < model->rowCount(); ++r) {
                if (cell(r, UserTable::ColUsername) == name)
                    return r;
            }
            return -1;
        };
        // Nobody connected: the titles alone, "连接时间" hidden.
        QCOMPARE(model->rowCount(), 0);
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, QStringList({"IP地址", "参赛队", "连接时间", "耗时"}));
        QVERIFY(grid->isColumnHidden(UserTable::ColConnectedSince));
        QCOMPARE(grid->columnWidth(UserTable::ColUsername), 316);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(grid->horizontalHeader()->sectionsMovable());

        TestContestant a(host.port(), QStringLiteral("4,Alpha"));
        TestContestant b(host.port(), QStringLiteral("9,Beta"));
        QVERIFY(a.logIn());
        QVERIFY(b.logIn());
        QTRY_COMPARE(model->rowCount(), 2);
        QTRY_VERIFY(rowOf(QStringLiteral("9,Beta")) >= 0);
        QVERIFY(cell(rowOf(QStringLiteral("4,Alpha")), UserTable::ColIPAddress).startsWith(QStringLiteral("127.0.0.1:")));
        QCOMPARE(model->index(0, UserTable::ColCost).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));

        host.w.act_prepareExecute();
        QTRY_COMPARE(host.w.RushStatus->imageIndex(), 0);
        a.buzz(1004); // early: recorded as a foul
        // The early buzz shows up as a foul in the cost column.
        QTRY_COMPARE(cell(rowOf(QStringLiteral("4,Alpha")), UserTable::ColCost), QStringLiteral("犯规"));
        host.w.act_startExecute();
        QTRY_COMPARE(b.broadcasts().last(), QStringLiteral("0"));
        host.clock.advance(kSecond / 4);
        b.buzz(1009);
        QTRY_VERIFY(a.broadcasts().contains(QStringLiteral("1:9,Beta")));
        // The time reaches the open window as soon as the window's thread hears of it.
        QTRY_COMPARE(cell(rowOf(QStringLiteral("9,Beta")), UserTable::ColCost), QStringLiteral("0'2500\""));

        // The cancel clears both the time and the foul.
        host.w.Act_cancelExecute();
        QTRY_COMPARE(cell(rowOf(QStringLiteral("9,Beta")), UserTable::ColCost), QString());
        QCOMPARE(cell(rowOf(QStringLiteral("4,Alpha")), UserTable::ColCost), QString());

        // Closing one client drops its row; the hidden column stays hidden as the model changes.
        b.client.close();
        QTRY_COMPARE(model->rowCount(), 1);
        QVERIFY(grid->isColumnHidden(UserTable::ColConnectedSince));
        checked = true;
        window->close();
    });
    QTest::keyClick(&host.w, Qt::Key_F4);
    QVERIFY(checked);
}

void TestHostWindow::winnerAnnouncedWhileTheWindowIsBusy_data()
{
    // Each row names how the window's thread is held: by a repaint or by a slow settings read.
    QTest::addColumn<QString>("holder");
    QTest::newRow("a repaint") << "repaint";
    QTest::newRow("a slow settings file") << "settings";
}

// Nothing on the window's thread stands between a buzz and the winner's announcement: while a
// repaint or a read of the settings holds that thread, the room still learns the winner.
void TestHostWindow::winnerAnnouncedWhileTheWindowIsBusy()
{
    QFETCH(QString, holder);
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    // Built without the ManualClock; the window must be exposed so the titlebar can really be
    // painted.
    Tfrmmain w(dir.path());
    RushIni::write(w.RushIni, RushIni::IpAddress, QStringLiteral("127.0.0.1"));
    w.setServicePort(0);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.InitServiceForm();
    QVERIFY(w.ServerDM->active());

    ContestantThread contestant(w.ServerDM->serverPort(), QStringLiteral("5,Fast"), 5);
    // Both sides must agree before the hold: the contestant got its login reply and the window
    // counts one contestant.
    QTRY_VERIFY(contestant.loggedIn);
    QTRY_COMPARE(w.core().contestants(), 1);

    SlowPaint slowPaint;
    w.Titlebar->installEventFilter(&slowPaint);
    w.act_startExecute();
    // From here the window's thread is held; the start, the buzz and the announcement happen
    // while it is.
    if (holder == u"repaint") {
        slowPaint.holdMs = kHoldMs;
        // repaint paints at once, so the filter's sleep holds this thread for kHoldMs just after
        // the start.
        w.Titlebar->repaint();
    } else {
        // The replaced reader sleeps before reading, and refreshSettings runs it here, holding the
        // thread for the same time.
        w.core().settings.setReader([](const IniFile &ini) {
            QThread::msleep(kHoldMs);
            return SettingsSnapshot::readFrom(ini);
        });
        w.core().refreshSettings();
    }
    // Taken when the hold ends; a winnerAt below it proves the announcement came during the hold.
    const qint64 windowFree = SteadyClock::instance().counter();
    // Both holders are undone so later paints and settings reads run normally.
    slowPaint.holdMs = 0;
    w.core().settings.setReader(nullptr);

    QVERIFY(!contestant.failed);
    QVERIFY2(contestant.winnerAt != 0 && contestant.winnerAt < windowFree,
             "the winner was announced only once the window was free again");
    // The title bar changes on the window's thread, so it catches up only after the hold.
    QTRY_COMPARE(w.Titlebar->text(), QStringLiteral("5,Fast 抢答成功！"));
}

QTEST_MAIN(TestHostWindow)
#include "tst_hostwindow.moc"
