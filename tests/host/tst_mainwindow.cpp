/*
 * Drives the main rush window Tfrmmain through Qt Test. Each test gets a fresh temporary directory
 * holding Rush.ini. writeIni sets the settings before a window is built, or between calls to
 * ApplyAppearance, ResetLightColors or showLights, because those read the file again each time.
 * ScriptedDialogs records the message boxes and plays back scripted answers, ConsoleWindow fakes
 * the service's connection count and toggle, and UrlCatcher collects the file URLs that
 * QDesktopServices would open. Tests that call the referee directly build the window with
 * Threading::Inline, while the network-thread test posts work with runOnNetworkThread and waits
 * for the lights with QTRY.
 */
#include "ErrorReporting.h"
#include "GlyphPane.h"
#include "IniFile.h"
#include "LabelFont.h"
#include "LightGeometry.h"
#include "RushIni.h"
#include "RushReferee.h"
#include "ResultsStrip.h"
#include "RushRecord.h"
#include "ScoreBoard.h"
#include "ScriptedDialogs.h"
#include "Tfrmmain.h"
#include "TitleLabel.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

// Brings the referee to a winner and some fouled seats through its own commands, as buzzes would.
// The winner keeps its seat unless it is in leftAfterWinning.
void arrangeSeats(RushReferee &referee, const QList<int> &seated, const QList<int> &fouled, int winner,
                  bool winnerLeaves = false)
{
    // Plain seats are taken first, so a winner listed among them only gets its name replaced by
    // the "%1,Winner" text.
    for (int n : seated)
        referee.seatTaken(n, QStringLiteral("%1,Team %1").arg(n));
    // A winner of 0 or less skips the rush, which leaves only seating and, after prepare, fouls.
    if (winner > 0) {
        referee.seatTaken(winner, QStringLiteral("%1,Winner").arg(winner));
        // The buzz at 2000 falls after the start at 1000, so the seat wins the rush it buzzes
        // into.
        referee.start(1000, 1'000'000'000);
        referee.buzz(winner, 2000);
        // Freeing the seat after the win gives a winner whose seat is now empty, which
        // resetLightColorsBySeatState checks.
        if (winnerLeaves)
            referee.seatFreed(winner);
    }
    // The fouls come after prepare, so each fouled seat buzzed before any start; RushIni's
    // IllegalityType decides whether that is recorded.
    referee.prepare(); // the winner stays: it is forgotten only by a light reset
    for (int n : fouled)
        referee.buzz(n, 3000);
}

// The light and background colours the window uses when no settings file exists.
const QColor kSkyBlue(166, 202, 240);
const QColor kGreen(0, 128, 0);
const QColor kYellow(255, 255, 0);

// A main window whose network service is played by the test.
class ConsoleWindow : public Tfrmmain
{
public:
    using Tfrmmain::Tfrmmain;
    // The value connectionCount reports; exitCommand asks before quitting only when this is above
    // zero.
    int connections = 0;
    // What toggleService reports as the service state after a toggle, which picks the branch
    // serverGlyphDoubleClick checks.
    bool runsAfterToggle = false;
    // Counts the toggleService calls, so a test can prove that one double-click toggles exactly
    // once.
    int toggles = 0;

protected:
    int connectionCount() const override { return connections; }
    bool toggleService() override
    {
        ++toggles;
        return runsAfterToggle;
    }
};

// Returns the first action of the menu with exactly this text, or nullptr; callers dereference the
// result, so a renamed entry makes the test crash rather than fail cleanly.
QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Gives the action texts in menu order, separators included as empty strings, so the order
// comparisons also catch stray separators.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    return texts;
}

// Lights are indexed 1 to 60, with slot 0 unused, so the loop walks the fixed pool and counts only
// the lights the layout left visible.
int visibleLights(const Tfrmmain &w)
{
    int count = 0;
    for (int n = 1; n <= 60; ++n)
        count += w.Lights[std::size_t(n)]->isHidden() ? 0 : 1;
    return count;
}

} // namespace

// Registered as the "file" URL handler in helpFile, it takes the place of the system viewer and
// keeps each URL that would have been opened.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultWindow();
    void configuredWindow();
    void titleKey_data();
    void titleKey();
    void shapeAcrossLayouts_data();
    void shapeAcrossLayouts();
    void settingsReadAtEveryApplyAppearance();
    void titlebarAppearanceFromSettings();
    void unreadableTexturePictureIsReported();
    void resetLightColorsBySeatState();
    void lightsChangedTogether();
    void resetFromTheNetworkThreadReachesEveryLight();
    void hostConsoleOperations();
    void menuOrderAndShortcuts();
    void shortcutsWorkWithoutMenu_data();
    void shortcutsWorkWithoutMenu();
    void contextMenuOverLight();
    void exitCommand_data();
    void exitCommand();
    void helpFile_data();
    void helpFile();
    void aboutBox();
    void serverGlyphDoubleClick_data();
    void serverGlyphDoubleClick();
    void trayIconCarriesCaption();

    void judgingKeysStayWithADialog();
    void scoresSurviveARestart();
    void clearingScoresAsksFirst_data();
    void clearingScoresAsksFirst();
    void answerClockOnScreen();
    void streamScreenFollowsClockAndScores();
    void teamRings();

private:
    void writeIni(const QString &text);
    QString iniPath() const { return m_dir->filePath(QStringLiteral("Rush.ini")); }

    // Recreated for every test in init and deleted in cleanup, so one test's Rush.ini never
    // reaches another.
    std::unique_ptr<QTemporaryDir> m_dir;
    // helpFile changes the process's current directory, so init saves it and cleanup restores it.
    QString m_savedCwd;
    UrlCatcher m_catcher;
};

void TestMainWindow::initTestCase()
{
    // Test mode points QStandardPaths at test locations, so the window's paths outside m_dir do
    // not touch a user's real files.
    QStandardPaths::setTestModeEnabled(true);
    // Closing the window under test must not end the test's own event loops.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_savedCwd = QDir::currentPath();
}

void TestMainWindow::cleanup()
{
    // The restore comes before m_dir is reset; this holds even when a failed check ended the test
    // early.
    QDir::setCurrent(m_savedCwd);
    // These undo the process-wide hooks some tests install: the URL handler, the error handler,
    // and the titlebar texture picture, which is stored outside m_dir.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    setProgramErrorHandler(nullptr);
    QFile::remove(labelTexturePath(QStringLiteral("Titlebar"), true));
    m_dir.reset();
}

void TestMainWindow::writeIni(const QString &text)
{
    QFile file(iniPath());
    // Truncate makes each call replace the whole file, so keys left over from an earlier writeIni
    // in the same test are gone.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

void TestMainWindow::defaultWindow()
{
    // With no Rush.ini present, every value below is a built-in default.
    Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    QCOMPARE(w.RushIni.path(), iniPath());
    QCOMPARE(w.windowTitle(), QStringLiteral("Ventrel网络抢答器"));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(w.geometry(), screen);
    QCOMPARE(w.font().pixelSize(), 12);
    QVERIFY(w.font().bold());

    QCOMPARE(w.Titlebar->text(), QStringLiteral("Ventrel软件"));
    QCOMPARE(w.Titlebar->appearance().fontName, QStringLiteral("宋体"));
    QCOMPARE(w.Titlebar->appearance().fontSize, 48);
    QCOMPARE(w.Titlebar->textColor(), QColor(Qt::black));
    QCOMPARE(w.Titlebar->appearance().fontStyle, FontStyle{});
    QCOMPARE(w.pagecontrol->palette().color(QPalette::Window), kSkyBlue);

    // 30 green circles in 6 columns and 5 rows, laid out on the full-screen window.
    QCOMPARE(visibleLights(w), 30);
    QSet<int> lefts, tops;
    // The lights are placed in the page below the 56-pixel title panel, which is why the height
    // passed in is the screen height minus 56.
    const LightGeometry::Layout layout = LightGeometry::arrange(30, 70, screen.width(), screen.height() - 56);
    // All 60 lights are built and styled, including the hidden ones past light_Count, so a later
    // ApplyAppearance only has to show more.
    for (int n = 1; n <= 60; ++n) {
        LightWidget *light = w.Lights[std::size_t(n)];
        QCOMPARE(light->number(), n);
        QCOMPARE(light->parentWidget(), w.pagecontrol);
        QCOMPARE(light->shape(), LightWidget::Ellipse);
        QCOMPARE(light->color(), kGreen);
        QCOMPARE(light->size(), QSize(70, 70));
        QCOMPARE(light->pos(), QPoint(layout.lights[std::size_t(n - 1)].left, layout.lights[std::size_t(n - 1)].top));
        QCOMPARE(light->numberFont().family(), QStringLiteral("Arial"));
        QCOMPARE(light->numberFont().pointSize(), 12);
        QCOMPARE(light->textColor(), QColor(Qt::black));
        // Only the visible 30 are counted: six distinct lefts and five distinct tops prove a 6 by
        // 5 grid.
        if (n <= 30) {
            lefts.insert(light->x());
            tops.insert(light->y());
        }
    }
    QCOMPARE(lefts.size(), 6);
    QCOMPARE(tops.size(), 5);

    QCOMPARE(w.ServerStatus->imageIndex(), 1);
    QCOMPARE(w.ServerStatus->toolTip(), QStringLiteral("双击启动/停止"));
    QCOMPARE(w.ServerStatus->caption(), QString());
    QCOMPARE(w.RushStatus->imageIndex(), -1);
    QCOMPARE(w.ServerStatus->backgroundColor(), kSkyBlue);
    QCOMPARE(w.Titlebar->effectBackground(), kSkyBlue);

    QVERIFY(!w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 1000);
    QCOMPARE(w.Timer1->timerType(), Qt::PreciseTimer);
    QCOMPARE(w.referee().state(), 2);
    QVERIFY(w.referee().winnerName().isEmpty());

    w.show();
    // Panel and page sizes are only checked once the window is exposed, since layout is final only
    // after it is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.Panel1->geometry(), QRect(0, 0, screen.width(), 56));
    QCOMPARE(w.pagecontrol->geometry(), QRect(0, 56, screen.width(), screen.height() - 56));
    QCOMPARE(w.ServerStatus->geometry().topLeft(), QPoint(5, 0));
    QCOMPARE(w.ServerStatus->width(), 40);
    QCOMPARE(w.RushStatus->geometry().topLeft(), QPoint(6, 25));
    QCOMPARE(w.RushStatus->width(), 22);
    QVERIFY(w.ServerStatus->isVisible());
    QVERIFY(w.RushStatus->isVisible());
    // No settings file is written by looking at the defaults.
    QVERIFY(!QFile::exists(iniPath()));
}

void TestMainWindow::configuredWindow()
{
    // Colours in the settings are 0xBBGGRR integers: Color_Back 0xFF gives red (255,0,0),
    // Color_DisConn 16711680 gives blue (0,0,255), and FontColor_light 65280 gives green.
    writeIni(QStringLiteral("[QDServer]\n"
                            "Title=第一届知识竞赛\n"
                            "light_Count=12\n"
                            "lightSize=50\n"
                            "style=2\n"
                            "Color_Back=0xFF\n"
                            "Color_DisConn=16711680\n"
                            "Color_Conn=255\n"
                            "FontName_light=Courier\n"
                            "FontSize_light=20\n"
                            "FontColor_light=65280\n"
                            "FontStyle_light=[fsItalic,fsBold]\n"));
    Tfrmmain w(m_dir->path());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    QCOMPARE(w.Titlebar->text(), QStringLiteral("第一届知识竞赛"));
    QCOMPARE(w.pagecontrol->palette().color(QPalette::Window), QColor(255, 0, 0));
    QCOMPARE(w.RushStatus->backgroundColor(), QColor(255, 0, 0));
    QCOMPARE(visibleLights(w), 12);
    const LightGeometry::Layout layout = LightGeometry::arrange(12, 50, screen.width(), screen.height() - 56);
    // The layout for 12 lights is 4 columns by 3 rows, against 6 by 5 for the default 30.
    QCOMPARE(layout.columns, 4);
    QCOMPARE(layout.rows, 3);
    // Lights hidden by light_Count=12 still take the shape, colour, geometry and font, so all 60
    // are checked.
    for (int n = 1; n <= 60; ++n) {
        LightWidget *light = w.Lights[std::size_t(n)];
        QCOMPARE(light->shape(), LightWidget::Rectangle);
        QCOMPARE(light->color(), QColor(0, 0, 255));
        QCOMPARE(light->geometry(),
                 QRect(layout.lights[std::size_t(n - 1)].left, layout.lights[std::size_t(n - 1)].top, 50, 50));
        QCOMPARE(light->numberFont().family(), QStringLiteral("Courier"));
        QCOMPARE(light->numberFont().pointSize(), 20);
        QVERIFY(light->numberFont().bold());
        QVERIFY(light->numberFont().italic());
        QVERIFY(!light->numberFont().underline());
        QCOMPARE(light->textColor(), QColor(0, 255, 0));
    }
}

void TestMainWindow::titleKey_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("title");
    // The rows cover a missing key (default title), an empty value (empty title kept, not the
    // default) and section and key names matched regardless of letter case.
    QTest::newRow("missing key") << "[QDServer]\nstyle=1\n" << "Ventrel软件";
    QTest::newRow("empty value") << "[QDServer]\nTitle=\n" << "";
    QTest::newRow("key in other letter case") << "[qdserver]\ntitle=抢答\n" << "抢答";
}

void TestMainWindow::titleKey()
{
    QFETCH(QString, ini);
    writeIni(ini);
    Tfrmmain w(m_dir->path());
    QTEST(w.Titlebar->text(), "title");
}

void TestMainWindow::shapeAcrossLayouts_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("shape");
    // An out-of-range style (7, -1) keeps the previous shape on ApplyAppearance, yet 7 read at
    // start-up gives the diamond, and a non-numeric value reads as the circle.
    QTest::newRow("7 after 2 stays rectangle") << "2" << "7" << int(LightWidget::Rectangle);
    QTest::newRow("7 at start-up is the diamond") << "7" << "7" << int(LightWidget::Diamond);
    QTest::newRow("-1 after 1 stays rounded") << "1" << "-1" << int(LightWidget::RoundRect);
    QTest::newRow("not a number reads as circle") << "3" << "star" << int(LightWidget::Ellipse);
    QTest::newRow("3 after 4 is the star") << "4" << "3" << int(LightWidget::Star);
}

void TestMainWindow::shapeAcrossLayouts()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, shape);
    // The first style is in place for the constructor, and the second is written only before
    // ApplyAppearance, which reads the file again.
    writeIni(QStringLiteral("[QDServer]\nstyle=%1\n").arg(first));
    Tfrmmain w(m_dir->path());
    writeIni(QStringLiteral("[QDServer]\nstyle=%1\n").arg(second));
    w.ApplyAppearance();
    for (int n = 1; n <= 60; ++n)
        QCOMPARE(int(w.Lights[std::size_t(n)]->shape()), shape);
}

void TestMainWindow::settingsReadAtEveryApplyAppearance()
{
    Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    QCOMPARE(visibleLights(w), 30);

    // Changed behind the window's back: seen at the next ApplyAppearance, not before.
    writeIni(QStringLiteral("[QDServer]\nTitle=新标题\nlight_Count=60\nlightSize=40\nColor_Back=0\n"
                            "Color_DisConn=255\n"));
    // The new file is not read until ApplyAppearance, so the title keeps its default here.
    QCOMPARE(w.Titlebar->text(), QStringLiteral("Ventrel软件"));
    // A winner is set up so the check after ApplyAppearance can prove that reapplying the
    // appearance clears the winner.
    arrangeSeats(w.referee(), {}, {}, 5);
    QVERIFY(!w.referee().winnerName().isEmpty());
    w.ApplyAppearance();
    QCOMPARE(w.Titlebar->text(), QStringLiteral("新标题"));
    QCOMPARE(visibleLights(w), 60);
    QCOMPARE(w.Lights[60]->size(), QSize(40, 40));
    QCOMPARE(w.pagecontrol->palette().color(QPalette::Window), QColor(Qt::black));
    // Light 17 is among the 60 now shown; Color_DisConn=255 reads as 0xBBGGRR, so a seat nobody
    // has taken turns red.
    QCOMPARE(w.Lights[17]->color(), QColor(255, 0, 0));
    QVERIFY(w.referee().winnerName().isEmpty());

    // Out-of-range counts are brought into the grid's range.
    writeIni(QStringLiteral("[QDServer]\nlight_Count=0\n"));
    w.ApplyAppearance();
    // light_Count=0 is raised to a minimum of 3 visible lights, and 500 is cut to the 60 in the
    // pool.
    QCOMPARE(visibleLights(w), 3);
    writeIni(QStringLiteral("[QDServer]\nlight_Count=500\nlightSize=-20\n"));
    w.ApplyAppearance();
    QCOMPARE(visibleLights(w), 60);
    // A negative lightSize comes out as an empty 0 by 0 light rather than an error.
    QCOMPARE(w.Lights[1]->size(), QSize(0, 0));
}

void TestMainWindow::titlebarAppearanceFromSettings()
{
    // Nearly every field is set away from its default, so the comparison proves each one survives
    // the save and load.
    LabelAppearance saved;
    saved.fontName = QStringLiteral("黑体");
    saved.fontSize = 36;
    saved.fontColor = 255;
    saved.fontStyle = FontStyle{false, true, true, false};
    TextEffects &e = saved.effects;
    e.alpha = 80;
    e.blur = 10;
    e.noise = 20;
    e.spray = 5;
    e.angle = -15;
    e.outline = true;
    e.horzMirror = true;
    e.vertMirror = true;
    e.shadow = true;
    e.shadowAlpha = 50;
    e.shadowBlur = 30;
    // The colour fields use the 0xBBGGRR integer form, so fontColor 255 shows as red text below.
    e.shadowColor = 8421504;
    e.shadowOffsetX = -4;
    e.shadowOffsetY = 6;
    e.gradual = true;
    e.gradualStartColor = 65535;
    e.gradualEndColor = 16711680;
    e.gradualStyle = 3;
    e.texture = false;
    e.textureMode = 2;
    {
        // The IniFile goes out of scope before the window is built from the same path.
        IniFile ini(iniPath());
        SaveLabelFont(ini, saved, QStringLiteral("Titlebar"));
    }

    Tfrmmain w(m_dir->path());
    const LabelAppearance &loaded = w.Titlebar->appearance();
    QCOMPARE(loaded.fontName, saved.fontName);
    QCOMPARE(loaded.fontSize, saved.fontSize);
    QCOMPARE(loaded.fontColor, saved.fontColor);
    QCOMPARE(loaded.fontStyle, saved.fontStyle);
    QVERIFY(loaded.effects == saved.effects);
    QCOMPARE(w.Titlebar->textFont().family(), QStringLiteral("黑体"));
    QCOMPARE(w.Titlebar->textFont().pointSize(), 36);
    QVERIFY(w.Titlebar->textFont().italic());
    QCOMPARE(w.Titlebar->textColor(), QColor(255, 0, 0));

    // Saved back from the window, the settings come out as they went in.
    QTemporaryDir other;
    // Saving the loaded appearance to a second file and reading it back checks that load and save
    // agree for all the effects.
    IniFile copy(other.filePath(QStringLiteral("Rush.ini")));
    SaveLabelFont(copy, w.Titlebar->appearance(), QStringLiteral("Titlebar"));
    LabelAppearance reread;
    LoadLabelFont(copy, reread, QStringLiteral("Titlebar"));
    QVERIFY(reread.effects == saved.effects);
}

void TestMainWindow::unreadableTexturePictureIsReported()
{
    QStringList reported;
    // Routes program errors into a list, so the test can count them; cleanup puts back the null
    // handler.
    setProgramErrorHandler([&reported](const QString &message) { reported << message; });
    // The picture path from labelTexturePath with true lies outside m_dir, so its folder is
    // created here and cleanup deletes the file.
    const QString picture = labelTexturePath(QStringLiteral("Titlebar"), true);
    QDir().mkpath(QFileInfo(picture).absolutePath());
    {
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    writeIni(QStringLiteral("[QDServer]\nlight_Count=9\n[Titlebar]\nFontSize=30\nTexture=1\n"));

    Tfrmmain w(m_dir->path());
    // The bad picture is reported once, with the file name in the message, and the constructor
    // still finishes.
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported.first().contains(QStringLiteral("Titlebar.jpg")), qPrintable(reported.first()));
    // The rest of the appearance still applies.
    QCOMPARE(w.Titlebar->appearance().fontSize, 30);
    // The texture stays null even though Texture=1, while the font size and light count from the
    // same file still apply.
    QVERIFY(w.Titlebar->appearance().texture.isNull());
    QCOMPARE(visibleLights(w), 9);
    QCOMPARE(w.Lights[1]->color(), kGreen);
}

void TestMainWindow::resetLightColorsBySeatState()
{
    // Color_Conn 65535 is yellow (255,255,0) and Color_DisConn 32768 is kGreen (0,128,0) in
    // 0xBBGGRR form.
    writeIni(QStringLiteral("[QDServer]\nColor_Conn=65535\nColor_DisConn=32768\n"));
    Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    RushIni::write(w.RushIni, RushIni::IllegalityType, 1); // fouls recorded, the rush goes on
    // Seats 1, 2 and 60 are taken, 2 also fouls, and 3 wins and then leaves its seat.
    arrangeSeats(w.referee(), {1, 2, 60}, {2}, 3, true);
    QCOMPARE(w.referee().seat(2), SeatState::Fouled);
    // The lights are painted in their winner and fouled colours by hand, so the reset has
    // something to undo.
    w.showLight(2, LightColour::Fouled);
    w.showLight(3, LightColour::Winner); // a winner that has since left

    // The reset colours each light by its seat alone: taken seats (fouled seat 2 included) turn
    // Connected, and empty seats (the departed winner 3, the untouched 59) turn Disconnected. It
    // also forgets the winner.
    w.ResetLightColors();
    QCOMPARE(w.Lights[1]->color(), kYellow);
    QCOMPARE(w.Lights[2]->color(), kYellow);
    QCOMPARE(w.Lights[60]->color(), kYellow);
    QCOMPARE(w.Lights[3]->color(), kGreen);
    QCOMPARE(w.Lights[59]->color(), kGreen);
    QVERIFY(w.referee().winnerName().isEmpty());

    // The colours are read at every reset.
    writeIni(QStringLiteral("[QDServer]\nColor_Conn=16711680\nColor_DisConn=0\n"));
    w.ResetLightColors();
    QCOMPARE(w.Lights[1]->color(), QColor(0, 0, 255));
    QCOMPARE(w.Lights[3]->color(), QColor(Qt::black));
}

void TestMainWindow::lightsChangedTogether()
{
    // Color_Succ 255 (red) colours winners and Color_illegality 16711680 (blue) colours fouls.
    writeIni(QStringLiteral("[QDServer]\nColor_Conn=65535\nColor_DisConn=32768\nColor_Succ=255\nColor_illegality=16711680\n"));
    Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    w.showLights({{1, LightColour::Connected},
                  {2, LightColour::Winner},
                  {0, LightColour::Winner},  // no such light
                  {61, LightColour::Fouled}, // nor this one
                  {3, LightColour::Fouled},
                  {4, LightColour::Winner},
                  {4, LightColour::Disconnected}, // the later change of a light holds
                  {5, LightColour::Connected}});
    // Numbers 0 and 61 are dropped without effect, and light 4's later Disconnected entry wins
    // over its Winner entry, giving kGreen.
    QCOMPARE(w.Lights[1]->color(), kYellow);
    QCOMPARE(w.Lights[2]->color(), QColor(255, 0, 0));
    QCOMPARE(w.Lights[3]->color(), QColor(0, 0, 255));
    QCOMPARE(w.Lights[4]->color(), kGreen);
    QCOMPARE(w.Lights[5]->color(), kYellow);

    // The next change reads the settings again.
    writeIni(QStringLiteral("[QDServer]\nColor_Conn=0\n"));
    // Only lights named in the call are repainted: 1 and 2 take the new black Connected colour,
    // and 5 keeps yellow.
    w.showLights({{1, LightColour::Connected}, {2, LightColour::Connected}});
    QCOMPARE(w.Lights[1]->color(), QColor(Qt::black));
    QCOMPARE(w.Lights[2]->color(), QColor(Qt::black));
    QCOMPARE(w.Lights[5]->color(), kYellow);
}

// The referee on the network thread resets all sixty lights; they reach the window together and
// take the colour the settings hold when the window shows them.
void TestMainWindow::resetFromTheNetworkThreadReachesEveryLight()
{
    writeIni(QStringLiteral("[QDServer]\nColor_DisConn=65535\n"));
    // No Inline argument, so the referee runs on its own network thread and its light changes
    // reach the window later.
    Tfrmmain w(m_dir->path());
    std::vector<LightChange> winners;
    for (int n = 1; n <= 60; ++n)
        winners.push_back({n, LightColour::Winner});
    for (int round = 0; round < 3; ++round) {
        w.showLights(winners);
        // The window's reset runs now on the test thread; the referee's reset of all 60 lights
        // arrives later, after the next writeIni, so the lights must end in the newly written
        // colour.
        w.ResetLightColors(); // the window's own reset, then the referee's
        // Each round uses a different value: round 0 gives 0x010203, read as red 3, green 2 and
        // blue 1; round 1 doubles each byte.
        const int bgr = 0x010203 * (round + 1);
        const QColor expected(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
        writeIni(QStringLiteral("[QDServer]\nColor_DisConn=%1\n").arg(bgr));
        // QTRY keeps polling until all 60 lights match, so a light left at the winner colour or an
        // older value makes the round fail.
        QTRY_VERIFY2(std::all_of(std::begin(w.Lights) + 1, std::begin(w.Lights) + 61,
                                 [&](const LightWidget *light) { return light->color() == expected; }),
                     qPrintable(QStringLiteral("round %1").arg(round)));
    }

    // Changes of the same lights in a row reach the window in their order: the last one holds.
    writeIni(QStringLiteral("[QDServer]\nColor_Conn=65535\nColor_DisConn=32768\n"));
    // The four steps run in order on the network thread: seat 6 taken, all lights reset, seat 5
    // taken, seat 6 freed.
    w.core().runOnNetworkThread([&w] {
        RushReferee &referee = w.referee();
        referee.seatTaken(6, QStringLiteral("6,Team 6"));
        referee.resetLights();
        referee.seatTaken(5, QStringLiteral("5,Team 5"));
        referee.seatFreed(6);
    });
    // Waiting for light 6 to go green means the last change has arrived; checking light 5 again
    // then proves that the later reset did not overwrite its yellow.
    QTRY_COMPARE(w.Lights[5]->color(), kYellow);
    QTRY_COMPARE(w.Lights[6]->color(), kGreen);
    QCOMPARE(w.Lights[5]->color(), kYellow);
    // Light 7 was never seated; the network-thread reset repainted it with the new Disconnected
    // colour, kGreen.
    QCOMPARE(w.Lights[7]->color(), kGreen);
}

void TestMainWindow::hostConsoleOperations()
{
    Tfrmmain w(m_dir->path());
    // The window serves as the HostConsole itself, so these calls go through the interface that
    // the core uses.
    HostConsole &console = w;

    console.setServerStatusImage(0);
    QCOMPARE(w.ServerStatus->imageIndex(), 0);
    console.setServerStatusCaption(QStringLiteral("3"));
    QCOMPARE(w.ServerStatus->caption(), QStringLiteral("3"));
    console.setRushStatusImage(3);
    QCOMPARE(w.RushStatus->imageIndex(), 3);
    console.setRushStatusImage(-1);
    QCOMPARE(w.RushStatus->imageIndex(), -1);
    console.setTitleText(QStringLiteral("7,Team 抢答成功！"));
    QCOMPARE(w.Titlebar->text(), QStringLiteral("7,Team 抢答成功！"));
    console.showLight(7, LightColour::Winner);
    QCOMPARE(w.Lights[7]->color(), QColor(255, 0, 0));
    // Out-of-range numbers are passed only to prove they change nothing and do not crash.
    for (int number : {0, 61, -1})
        console.showLight(number, LightColour::Winner);
    // The timer is started by hand, so stopCountdown has a running countdown to stop.
    w.Timer1->start();
    console.stopCountdown();
    QVERIFY(!w.Timer1->isActive());
    QCOMPARE(console.dialogParent(), &w);
}

void TestMainWindow::menuOrderAndShortcuts()
{
    Tfrmmain w(m_dir->path());
    QCOMPARE(actionTexts(w.pm1), (QStringList{QStringLiteral("开始"), QStringLiteral("准备"), QStringLiteral("取消"),
                                              QStringLiteral("设置"), QStringLiteral("系统"), QStringLiteral("欢迎"),
                                              QStringLiteral("规则"), QStringLiteral("在线/耗时"), QStringLiteral("名次"),
                                              QStringLiteral("加入"), QStringLiteral("正确"), QStringLiteral("错误"),
                                              QStringLiteral("积分"), QStringLiteral("清零"), QStringLiteral("导出"),
                                              QStringLiteral("统计")}));
    QMenu *system = menuAction(w.pm1, QStringLiteral("系统"))->menu();
    QVERIFY(system);
    QCOMPARE(actionTexts(system), (QStringList{QStringLiteral("最小化"), QStringLiteral("关于"),
                                               QStringLiteral("帮助"), QStringLiteral("退出")}));

    // The first four entries are the window's own action members, so code that holds those
    // pointers acts on what the menu shows.
    QCOMPARE(w.pm1->actions().at(0), w.act_start);
    QCOMPARE(w.pm1->actions().at(1), w.act_prepare);
    QCOMPARE(w.pm1->actions().at(2), w.Act_cancel);
    QCOMPARE(w.pm1->actions().at(3), w.act_set);
    QCOMPARE(w.act_start->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_F9)});
    QCOMPARE(w.act_prepare->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_F12)});
    // Cancel answers to two keys, F6 and Ctrl+S.
    QCOMPARE(w.Act_cancel->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_S)}));
    QVERIFY(w.act_set->shortcuts().isEmpty());
    QCOMPARE(menuAction(w.pm1, QStringLiteral("在线/耗时"))->shortcut(), QKeySequence(Qt::Key_F4));
    QCOMPARE(menuAction(w.pm1, QStringLiteral("名次"))->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(menuAction(w.pm1, QStringLiteral("加入"))->shortcut(), QKeySequence(Qt::Key_F7));
    QCOMPARE(w.act_accept->shortcut(), QKeySequence(Qt::Key_Y));
    QCOMPARE(w.act_reject->shortcut(), QKeySequence(Qt::Key_N));
    QCOMPARE(w.act_scores->shortcut(), QKeySequence(Qt::Key_F8));
    QVERIFY(w.act_clearScores->shortcuts().isEmpty());
    QVERIFY(w.contextMenuPolicy() == Qt::DefaultContextMenu);
}

void TestMainWindow::shortcutsWorkWithoutMenu_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("action");
    QTest::newRow("F9 start") << int(Qt::Key_F9) << 0 << "开始";
    QTest::newRow("F12 prepare") << int(Qt::Key_F12) << 0 << "准备";
    QTest::newRow("F6 cancel") << int(Qt::Key_F6) << 0 << "取消";
    QTest::newRow("Ctrl+S cancel") << int(Qt::Key_S) << int(Qt::ControlModifier) << "取消";
    QTest::newRow("F4 online") << int(Qt::Key_F4) << 0 << "在线/耗时";
    QTest::newRow("Y accept") << int(Qt::Key_Y) << 0 << "正确";
    QTest::newRow("N reject") << int(Qt::Key_N) << 0 << "错误";
    QTest::newRow("F8 scores") << int(Qt::Key_F8) << 0 << "积分";
}

void TestMainWindow::shortcutsWorkWithoutMenu()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, action);
    // Commands that need connected seats show a message; ScriptedDialogs takes it, so the key
    // press does not block the test.
    ScriptedDialogs dialogs; // the rush commands report that nobody is connected
    Tfrmmain w(m_dir->path());
    w.show();
    w.activateWindow();
    // The window must be active, or the key event would never reach the window's shortcuts.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QSignalSpy spy(menuAction(w.pm1, action), &QAction::triggered);
    // A command that opens a window of its own (F4) gets it closed again.
    QTimer::singleShot(0, &w, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    QTest::keyClick(&w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(spy.count(), 1);
    // The shortcut fired its action exactly once without the pop-up menu ever opening.
    QVERIFY(!w.pm1->isVisible());
}

void TestMainWindow::contextMenuOverLight()
{
    Tfrmmain w(m_dir->path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    LightWidget *light = w.Lights[8];
    // The centre is mapped into window coordinates, because the click is sent to the window
    // itself.
    const QPoint centre = light->mapTo(&w, light->rect().center());
    // The light lets the mouse through to the panel beneath it.
    QCOMPARE(w.childAt(centre), w.pagecontrol);

    // The click goes to the window handle, so it passes through the light to the page and the
    // window's default context-menu handling opens pm1.
    QTest::mouseClick(w.windowHandle(), Qt::RightButton, Qt::NoModifier, centre);
    QTRY_VERIFY(w.pm1->isVisible());
    w.pm1->hide();
}

void TestMainWindow::exitCommand_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    // With nobody connected the exit asks nothing and closes; with any connection it asks, and
    // only Yes closes.
    QTest::newRow("nobody connected") << 0 << int(Dialogs::No) << false << true;
    QTest::newRow("connected, yes") << 1 << int(Dialogs::Yes) << true << true;
    QTest::newRow("connected, no") << 3 << int(Dialogs::No) << true << false;
}

void TestMainWindow::exitCommand()
{
    QFETCH(int, connections);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);

    ScriptedDialogs dialogs;
    // One scripted answer is used if a question is asked; with no connections it stays unused.
    dialogs.answers = {Dialogs::Button(answer)};
    ConsoleWindow w(m_dir->path());
    w.connections = connections;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QMenu *system = menuAction(w.pm1, QStringLiteral("系统"))->menu();
    // Closing does not quit the application, because initTestCase turned off
    // quit-on-last-window-closed, so the check can still run.
    menuAction(system, QStringLiteral("退出"))->trigger();

    QCOMPARE(dialogs.shown.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(dialogs.shown.first().text, QStringLiteral("退出？"));
        QCOMPARE(dialogs.shown.first().caption, QString());
        QCOMPARE(dialogs.shown.first().icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs.shown.first().buttons, int(Dialogs::Yes | Dialogs::No));
    }
    QCOMPARE(w.isVisible(), !closed);
}

void TestMainWindow::helpFile_data()
{
    QTest::addColumn<QString>("present");
    QTest::addColumn<bool>("opened");
    // Only a regular file counts; a folder with the help file's name gets the same warning as no
    // file at all.
    QTest::newRow("no help file") << "" << false;
    QTest::newRow("help file") << "file" << true;
    QTest::newRow("folder of that name") << "folder" << false;
}

void TestMainWindow::helpFile()
{
    QFETCH(QString, present);
    QFETCH(bool, opened);

    ScriptedDialogs dialogs;
    m_catcher.urls.clear();
    // QDesktopServices now sends "file" URLs to m_catcher's open slot; cleanup removes the
    // handler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    Tfrmmain w(m_dir->path());

    // The help file is looked up in the current directory at the moment of the request.
    QTemporaryDir current;
    const QString help = current.filePath(QStringLiteral("Ventrelqdq.chm"));
    if (present == QLatin1String("file")) {
        QFile file(help);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (present == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(help));
    }
    // The current directory changes only after the window is built, which shows that the help file
    // is looked up at the request.
    QVERIFY(QDir::setCurrent(current.path()));

    QMenu *system = menuAction(w.pm1, QStringLiteral("系统"))->menu();
    menuAction(system, QStringLiteral("帮助"))->trigger();

    if (opened) {
        // The URL holds the absolute path of the help file in the current directory.
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(help).absoluteFilePath())});
        QVERIFY(dialogs.shown.isEmpty());
    } else {
        QVERIFY(m_catcher.urls.isEmpty());
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.first().text, QStringLiteral("帮助文件不存在!"));
        QCOMPARE(dialogs.shown.first().caption, QString());
        QCOMPARE(dialogs.shown.first().icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs.shown.first().buttons, int(Dialogs::Ok));
    }
}

void TestMainWindow::aboutBox()
{
    Tfrmmain w(m_dir->path());
    QString title;
    bool modal = false;
    bool parented = false;
    // The about box runs its own modal loop, so this zero-delay timer fires inside it, records the
    // box's state and clicks its first push button to close it.
    QTimer::singleShot(0, this, [&] {
        QWidget *box = QApplication::activeModalWidget();
        // If no modal box is up when the timer fires, nothing is recorded, and the checks on
        // title, modal and parent fail.
        if (!box)
            return;
        title = box->windowTitle();
        modal = box->isModal();
        parented = box->parentWidget() == &w;
        if (auto *close = box->findChild<QPushButton *>())
            close->click();
    });
    QMenu *system = menuAction(w.pm1, QStringLiteral("系统"))->menu();
    menuAction(system, QStringLiteral("关于"))->trigger(); // returns once the box is closed
    QCOMPARE(title, QStringLiteral("关于"));
    QVERIFY(modal);
    QVERIFY(parented);
    // After the trigger returns, no modal widget remains open.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::serverGlyphDoubleClick_data()
{
    QTest::addColumn<bool>("runsAfter");
    QTest::newRow("service stopped") << false;
    QTest::newRow("service started") << true;
}

void TestMainWindow::serverGlyphDoubleClick()
{
    QFETCH(bool, runsAfter);
    ConsoleWindow w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    w.runsAfterToggle = runsAfter;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Everything the toggle could clear is set up first: a caption, a winner at seat 4, seat 9
    // fouled, and lit lights.
    w.setServerStatusCaption(QStringLiteral("2"));
    arrangeSeats(w.referee(), {9}, {9}, 4);
    QCOMPARE(w.referee().seat(9), SeatState::Fouled);
    w.showLight(4, LightColour::Connected);
    w.showLight(9, LightColour::Fouled);

    QTest::mouseDClick(w.ServerStatus, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(w.toggles, 1);
    // When the service is still running, nothing is reset; the fouled light keeps the colour it
    // was painted, which is white under default settings.
    if (runsAfter) {
        QCOMPARE(w.ServerStatus->caption(), QStringLiteral("2"));
        QCOMPARE(w.referee().seat(4), SeatState::Connected);
        QCOMPARE(w.Lights[9]->color(), QColor(255, 255, 255));
        QCOMPARE(w.referee().winnerName(), QStringLiteral("4,Winner"));
    } else {
        // When the service has stopped, the caption is cleared, every seat is NotConnected, every
        // light is back to kGreen and the winner is forgotten.
        QCOMPARE(w.ServerStatus->caption(), QString());
        for (int n = 1; n <= 60; ++n) {
            QCOMPARE(w.referee().seat(n), SeatState::NotConnected);
            QCOMPARE(w.Lights[std::size_t(n)]->color(), kGreen);
        }
        QVERIFY(w.referee().winnerName().isEmpty());
    }
}

void TestMainWindow::trayIconCarriesCaption()
{
    Tfrmmain w(m_dir->path());
    // The tray icon is made by InitServiceForm, not by the constructor, so it has to be called
    // first.
    w.InitServiceForm();
    // Where the platform has no system tray, the window makes no icon, and the test only checks
    // that.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        QVERIFY(!w.trayIcon());
        return;
    }
    QVERIFY(w.trayIcon());
    QCOMPARE(w.trayIcon()->toolTip(), QStringLiteral("Ventrel网络抢答器"));
}

namespace {

// Seat 3 wins a rush of its own; its answer awaits judgement.
void winAsThree(RushReferee &referee, std::int64_t at = 1000)
{
    // cancel and prepare go before start, so any earlier rush is closed; this lets tests call the
    // helper more than once on the same referee.
    referee.seatTaken(3, QStringLiteral("3,C"));
    referee.cancel();
    referee.prepare();
    // The buzz comes 1000 after the start, so the win time is at + 1000, which is 2000 with the
    // default.
    referee.start(at, 1'000'000'000);
    referee.buzz(3, at + 1000);
}

} // namespace

// Y and N judge only while the main window has the keys: typed into a dialog they are text,
// and they judge nothing while a dialog is open over the window.
void TestMainWindow::judgingKeysStayWithADialog()
{
    Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    winAsThree(w.referee());
    // The dialog is opened over the window with open, so it is window-modal and does not block the
    // test.
    QDialog dialog(&w);
    auto *edit = new QLineEdit(&dialog);
    auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
    button->move(0, 40);
    dialog.open();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    // Y and N typed into the line edit become text, not judgements.
    QTest::keyClick(edit, Qt::Key_Y);
    QTest::keyClick(edit, Qt::Key_N);
    QCOMPARE(edit->text(), QStringLiteral("yn"));
    button->setFocus();
    // Keys sent to the dialog's button and to the dialog itself judge nothing either, shown by the
    // empty scores and seat 3 still waiting.
    QTest::keyClick(button, Qt::Key_N);
    QTest::keyClick(&dialog, Qt::Key_Y);
    QVERIFY(w.scores().isEmpty());
    QCOMPARE(w.referee().answerSeat(), 3);
    dialog.close();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Y);
    // Once the window is active again, Y accepts seat 3's answer: 10 points under its seat text
    // and no answer left waiting.
    QCOMPARE(w.scores(), (QMap<QString, int>{{QStringLiteral("3,C"), 10}}));
    QCOMPARE(w.referee().answerSeat(), 0);
}

// The scores are written to the rush record as they change and read back at the next start
// when KeepScores is set.
void TestMainWindow::scoresSurviveARestart()
{
    // Teams maps seat 3 to a team name, so the score is stored under the team name, not the seat
    // text.
    writeIni(QStringLiteral("[Contest]\nKeepScores=1\nTeams=3:蓝队\n"));
    {
        Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
        QVERIFY(w.scores().isEmpty());
        winAsThree(w.referee());
        w.act_accept->trigger();
        QCOMPARE(w.scores(), (QMap<QString, int>{{QStringLiteral("蓝队"), 10}}));
        // The score board shows the same totals as rows ranked from place 1.
        QCOMPARE(w.Scores->rows(), (QList<ScoreRow>{{1, QStringLiteral("蓝队"), 10}}));
    }
    // The record sits beside Rush.ini; lastScores reads the latest scores stored in it after the
    // first window is gone.
    const QString record = m_dir->filePath(QStringLiteral("rush-record.jsonl"));
    QCOMPARE(RushRecord::lastScores(record), (QMap<QString, int>{{QStringLiteral("蓝队"), 10}}));
    {
        Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
        QCOMPARE(w.scores(), (QMap<QString, int>{{QStringLiteral("蓝队"), 10}}));
        QCOMPARE(w.Scores->rows().size(), 1);
        winAsThree(w.referee());
        // Rejecting adds nothing, so after a second win and an accept the team total goes from 10
        // to 20.
        w.act_reject->trigger(); // PointsWrong 0
        winAsThree(w.referee(), 5000);
        w.act_accept->trigger();
        QCOMPARE(w.scores(), (QMap<QString, int>{{QStringLiteral("蓝队"), 20}}));
        // The window's scores and the referee's scores are checked for agreement.
        QCOMPARE(w.referee().scores(), w.scores());
    }
    // Without KeepScores a new start begins at nothing; the record keeps what it had.
    writeIni(QStringLiteral("[Contest]\nKeepScores=0\n"));
    Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    QVERIFY(w.scores().isEmpty());
    QVERIFY(w.referee().scores().isEmpty());
    QCOMPARE(RushRecord::lastScores(record), (QMap<QString, int>{{QStringLiteral("蓝队"), 20}}));
}

void TestMainWindow::clearingScoresAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("yes") << int(Dialogs::Yes) << true;
    QTest::newRow("no") << int(Dialogs::No) << false;
}

void TestMainWindow::clearingScoresAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    ScriptedDialogs dialogs;
    dialogs.answers = {Dialogs::Button(answer)};
    writeIni(QStringLiteral("[Contest]\nKeepScores=1\n"));
    Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    winAsThree(w.referee());
    // A real score is made first, so clearing has something to remove.
    w.act_accept->trigger();
    w.act_clearScores->trigger();
    // The question is asked once whichever answer is scripted; both the window's scores and the
    // referee's scores then follow the answer.
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first().text, QStringLiteral("确定将积分清零？"));
    QCOMPARE(w.scores().isEmpty(), cleared);
    QCOMPARE(w.referee().scores().isEmpty(), cleared);
    // What a restart reads back follows the choice.
    QCOMPARE(RushRecord::lastScores(m_dir->filePath(QStringLiteral("rush-record.jsonl"))).isEmpty(), cleared);
}

void TestMainWindow::answerClockOnScreen()
{
    writeIni(QStringLiteral("[Contest]\nAnswerSeconds=20\n"));
    Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The AnswerSeconds value is pushed to the core before the rush, so the clock starts at 20.
    w.core().refreshSettings();
    QVERIFY(!w.AnswerClock->isVisible());
    winAsThree(w.referee()); // won at 2000 ns
    QVERIFY(w.AnswerClock->isVisible());
    QCOMPARE(w.AnswerClock->text(), QStringLiteral("答题 20"));
    // 15.5 s after the win at 2000 ns, 4.5 s remain and the clock shows 5, so part seconds round
    // up; at 20 s it shows the time-up text.
    w.referee().tick(2000 + 15'500'000'000);
    QCOMPARE(w.AnswerClock->text(), QStringLiteral("答题 5"));
    w.referee().tick(2000 + 20'000'000'000);
    QCOMPARE(w.AnswerClock->text(), QStringLiteral("时间到"));
    // The results strip and the clock are both readable, whichever comes first, on a wide
    // screen and on a narrow one.
    const QWidget *page = w.AnswerClock->parentWidget();
    // The same checks run at the full window size and at 700 by 500, where space is tight.
    for (const QSize size : {w.size(), QSize(700, 500)}) {
        w.resize(size);
        // The short wait lets the resize settle before the widgets are measured.
        QTest::qWait(50);
        // The strip is shown after a clock tick and again with the clock already up, so the layout
        // holds whichever of the two appears first.
        w.act_places->setChecked(false);
        w.referee().tick(2000 + 20'000'000'000);
        w.act_places->setChecked(true);
        QVERIFY(w.Strip->isVisible());
        QVERIFY2(!w.AnswerClock->geometry().intersects(w.Strip->geometry()), qPrintable(QString::number(page->width())));
        QVERIFY(page->rect().contains(w.AnswerClock->geometry()));
        w.act_places->setChecked(false);
        w.act_places->setChecked(true);
        QVERIFY(!w.AnswerClock->geometry().intersects(w.Strip->geometry()));
    }
    // Judging the answer hides the clock.
    w.act_accept->trigger();
    QVERIFY(!w.AnswerClock->isVisible());
}

// The stream screen shows the answer clock and the scores while this window does.
void TestMainWindow::streamScreenFollowsClockAndScores()
{
    writeIni(QStringLiteral("[Contest]\nAnswerSeconds=20\n"));
    Tfrmmain w(m_dir->path(), {}, nullptr, nullptr, HostCore::Threading::Inline);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.core().refreshSettings();
    // Each call takes a new snapshot, so every check sees the state at that moment.
    const auto snapshot = [&w] { return w.screenSnapshot(); };
    QCOMPARE(snapshot().value(QStringLiteral("answerClock")).toString(), QString());
    QCOMPARE(snapshot().value(QStringLiteral("showScores")).toBool(), false);
    winAsThree(w.referee());
    QCOMPARE(snapshot().value(QStringLiteral("answerClock")).toString(), QStringLiteral("答题 20"));
    w.act_accept->trigger();
    QCOMPARE(snapshot().value(QStringLiteral("answerClock")).toString(), QString());
    // The scores exist after the accept, but the snapshot sends the rows only while act_scores is
    // checked.
    QVERIFY(snapshot().value(QStringLiteral("scores")).toArray().isEmpty()); // the board is not shown
    w.act_scores->setChecked(true);
    QCOMPARE(snapshot().value(QStringLiteral("showScores")).toBool(), true);
    const QJsonArray rows = snapshot().value(QStringLiteral("scores")).toArray();
    QCOMPARE(rows.size(), 1);
    // With no Teams set, the row is named by the seat text "3,C" and holds the 10 points for the
    // accept.
    QCOMPARE(rows[0].toObject(), (QJsonObject{{QStringLiteral("place"), 1},
                                              {QStringLiteral("name"), QStringLiteral("3,C")},
                                              {QStringLiteral("points"), 10}}));
    w.act_scores->setChecked(false);
    QCOMPARE(snapshot().value(QStringLiteral("showScores")).toBool(), false);
    QVERIFY(snapshot().value(QStringLiteral("scores")).toArray().isEmpty());
}

void TestMainWindow::teamRings()
{
    // Seats 1 and 2 share one team ring, seat 3 gets another, seat 4 gets none, and the entry
    // "x:bad" gives no ring to any of the lights checked.
    writeIni(QStringLiteral("[Contest]\nTeams=1-2:红队;3:蓝队;x:bad\n"));
    Tfrmmain w(m_dir->path());
    QVERIFY(w.Lights[1]->ringColor().isValid());
    QCOMPARE(w.Lights[2]->ringColor(), w.Lights[1]->ringColor());
    QVERIFY(w.Lights[3]->ringColor().isValid());
    QVERIFY(w.Lights[3]->ringColor() != w.Lights[1]->ringColor());
    QVERIFY(!w.Lights[4]->ringColor().isValid());
    // A change of the teams shows at the next appearance.
    writeIni(QStringLiteral("[Contest]\n"));
    // Without Teams, ApplyAppearance removes the rings, so team rings are read again at each
    // appearance.
    w.ApplyAppearance();
    QVERIFY(!w.Lights[1]->ringColor().isValid());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
