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
#include "TitleLabel.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The main window with its real network service: what the quiz master sees and does.
class TestHostWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void rushDrivenByKeys();
    void stopFromServerGlyph();
    void exitAsksWhileConnected();
};

namespace {
constexpr std::int64_t kSecond = 1'000'000'000;

struct Window
{
    Window() : w(dir.path(), QString(), nullptr, &clock)
    {
        RushIni::write(w.RushIni, RushIni::IpAddress, QStringLiteral("127.0.0.1"));
        w.setServicePort(0);
        w.show();
        w.InitServiceForm();
        w.ServerDM->setLocalAddressLookup([](QString &a) {
            a = QStringLiteral("127.0.0.1");
            return true;
        });
    }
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
    QTRY_COMPARE(host.w.ServerStatus->imageIndex(), 0);
    TestContestant a(host.port(), QStringLiteral("4,Alpha"));
    TestContestant b(host.port(), QStringLiteral("9,Beta"));
    QVERIFY(a.logIn());
    QVERIFY(b.logIn());
    // The service runs on its own thread: the window learns of it a moment later.
    QTRY_COMPARE(host.w.ServerStatus->caption(), QStringLiteral("2"));
    QTRY_COMPARE(host.w.Lights[4]->color(), QColor(255, 255, 0));

    host.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host.w));
    QTest::keyClick(&host.w, Qt::Key_F12);
    QTRY_COMPARE(host.w.RushStatus->imageIndex(), 0);
    QTest::keyClick(&host.w, Qt::Key_F9);
    QTRY_COMPARE(host.w.RushStatus->imageIndex(), 1);
    QTRY_COMPARE(b.broadcasts(), (QStringList{"3", "0"}));

    host.clock.advance(kSecond / 2);
    b.buzz(1009);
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
    host.dialogs.answers = {Dialogs::Yes};
    host.w.ServerStatusDblClick();
    QCOMPARE(host.dialogs.shown.last().text, QStringLiteral("当前有用户连接，确定停止服务？"));
    QVERIFY(!host.w.ServerDM->active());
    QCOMPARE(host.w.ServerStatus->imageIndex(), 1);
    QCOMPARE(host.w.ServerStatus->caption(), QString());
    QCOMPARE(host.w.core().contestants(), 0);
    QTRY_COMPARE(host.w.Lights[4]->color(), QColor(0, 128, 0));
    QTRY_COMPARE(a.disconnects, 1);
    host.w.ServerStatusDblClick();
    QVERIFY(host.w.ServerDM->active());
}

void TestHostWindow::exitAsksWhileConnected()
{
    Window host;
    TestContestant a(host.port(), QStringLiteral("4,Alpha"));
    QVERIFY(a.logIn());
    host.dialogs.answers = {Dialogs::No};
    host.w.exitExecute();
    QCOMPARE(host.dialogs.shown.last().text, QStringLiteral("退出？"));
    QVERIFY(host.w.isVisible());
}

QTEST_MAIN(TestHostWindow)
#include "tst_hostwindow.moc"
