/*
 * Tests for the settings dialog Tfrm_set made by the main window's makeSettingsDialog, with its
 * number boxes, colour lists, file name fields, bundled sound cues and contest page. init gives
 * each test a fresh temporary folder for Rush.ini and collects program errors into m_errors. A
 * test builds a Tfrmmain over that folder, fills or edits the dialog, and answers dialogs queued
 * through ScriptedDialogs. It then clicks OK and passes the dialog to settingsConfirmed, which
 * writes the file and reapplies the window's appearance. Results are checked by reading the file
 * back with IniFile or as raw bytes, and by inspecting the title bar, lights and background.
 */
#include "CuePlayer.h"
#include "ErrorReporting.h"
#include "Helpers.h"
#include "IniFile.h"
#include "LabelFont.h"
#include "QtTranslations.h"
#include "RushIni.h"
#include "ScriptedDialogs.h"
#include "SettingsWidgets.h"
#include "Tfrm_set.h"
#include "Tfrm_contest.h"
#include "Tfrm_users.h"
#include "UserTable.h"
#include "Tfrmmain.h"
#include "TitleLabel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Returns an empty array when the file cannot be opened, so before and after comparisons still
// work when the file is absent.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts lights 1 to 60, 60 being the light count box's maximum. isHidden reflects an explicit
// hide even when the window itself is not shown, where isVisible would be false for every light.
int visibleLights(const Tfrmmain &w)
{
    int count = 0;
    for (int n = 1; n <= 60; ++n)
        count += w.Lights[std::size_t(n)]->isHidden() ? 0 : 1;
    return count;
}

// Every key of section QDServer set to something other than its default.
const char kFullIni[] = "[QDServer]\n"
                        "IpAddress=127.0.0.5\n"
                        "CountDown=1\n"
                        "IllegalityType=1\n"
                        "CountDownSeconds=4\n"
                        "Title=第一届知识竞赛\n"
                        "Color_Back=255\n"
                        "Sound_pre=pre.wav\n"
                        "Sound_start=/usr/share/sounds/start.wav\n"
                        "Sound_illegality=foul.wav\n"
                        "Sound_djs=tick.wav\n"
                        "Sound_winner=win.wav\n"
                        "Welcome_1=welcome.html\n"
                        "Welcome_2=docs/rules.pdf\n"
                        "light_Count=12\n"
                        "lightSize=90\n"
                        "style=3\n"
                        "ShowStyle=2\n"
                        "Color_DisConn=8421504\n"
                        "Color_Conn=65280\n"
                        "Color_Succ=16711680\n"
                        "Color_illegality=0\n"
                        "FontName_light=DejaVu Sans\n"
                        "FontSize_light=14\n"
                        "FontColor_light=255\n"
                        "FontStyle_light=[fsBold]\n";

} // namespace

// Each test gets its own folder and error list through init and cleanup, so results from one test
// cannot leak into the next.
class TestSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutAndControls();
    void readFillsEveryControl();
    void okWritesEveryKeyAndRedraws();
    void numberBoxes_data();
    void numberBoxes();
    void listsWithoutSelection_data();
    void listsWithoutSelection();
    void cancelWritesNothingButThePreviewStays();
    void openingReplacesTheWinnersName();
    void emptyStoredTitleLeavesTheTitleBar();
    void customColourKept();
    void customEntryOpensTheColourDialog();
    void backgroundSwatch();
    void fileFieldsBrowse();
    void soundFieldsOfferTheBundledCues();
    void bundledSoundFolder();
    void addressFromTheLabelsDoubleClick();
    void lightFontButton();
    void titleFontAndTexturePicture();
    void fileNameThatCannotBeOne();
    void readOnlySettingsFile();
    void refusedTexturePictureStopsMidway();
    void enterAndEscapeDoNothing();
    void menuCommandOpensAndApplies();
    void standardButtonsInChinese();
    void usersWindowMinimisedCloses();
    void contestPageReadsAndWrites();
    void contestPageUntouchedWritesNothing();
    void contestPageCancelPutsBack();
    void contestPageHoldsValuesToTheirRanges();
    void earlyBuzzLockoutAndTheFoulList();

private:
    void writeIni(const QByteArray &text);
    // Rush.ini inside the current test's folder, the file the window reads at construction and
    // writes on OK.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("Rush.ini")); }
    std::unique_ptr<Tfrmmain> window();

    // Recreated in init and destroyed in cleanup, so each test starts without a Rush.ini unless it
    // writes one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Messages from the program's error handler during the current test, in the order they
    // arrived.
    QStringList m_errors;
};

// Test mode keeps QStandardPaths off the user's real locations; the quit flag keeps closing
// windows from ending the run.
void TestSettingsDialog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setQuitOnLastWindowClosed(false);
}

// The handler appends each program error, so tests can assert there were none or which exact
// message came.
void TestSettingsDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_errors.clear();
    setProgramErrorHandler([this](const QString &message) { m_errors << message; });
}

// The handler is removed first so nothing reports into a list of a finished test.
void TestSettingsDialog::cleanup()
{
    setProgramErrorHandler(nullptr);
    // The title bar's texture picture path does not come from m_dir, so a picture saved by one
    // test, or the folder put in its place by another, must be removed here. remove handles a file
    // and rmdir an empty folder, and each does nothing when the other kind is there.
    const QString texture = labelTexturePath(QStringLiteral("Titlebar"), true);
    QFile::remove(texture);
    QDir().rmdir(texture);
    m_dir.reset();
}

// Truncates so a test's text fully replaces the file. The QFile closes at scope exit, so the bytes
// are on disk before the window reads them.
void TestSettingsDialog::writeIni(const QByteArray &text)
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Inline threading keeps the window's work on the test thread, so effects are visible as soon as a
// call returns.
std::unique_ptr<Tfrmmain> TestSettingsDialog::window()
{
    return std::make_unique<Tfrmmain>(m_dir->path(), QString(), nullptr, nullptr, HostCore::Threading::Inline);
}

void TestSettingsDialog::layoutAndControls()
{
    auto w = window();
    const auto dialog = w->makeSettingsDialog();
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("设置"));
    // Minimum equal to maximum makes the dialog a fixed 638 by 436.
    QCOMPARE(dialog->size(), QSize(638, 436));
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(dialog->font().pixelSize(), 12);

    // Expected geometry and caption of each group box and of the two buttons.
    const struct
    {
        QWidget *widget;
        QString caption;
        QRect rect;
    } frames[] = {
        {dialog->grp_set, QStringLiteral("系统"), {19, 15, 329, 115}},
        {dialog->grpGB_welcome, QStringLiteral("欢迎"), {368, 15, 251, 114}},
        {dialog->grp_light, QStringLiteral("图形界面"), {19, 140, 329, 176}},
        {dialog->grp_sound, QStringLiteral("声音文件"), {368, 140, 251, 176}},
        {dialog->grp_font, QStringLiteral("主界面"), {19, 328, 328, 85}},
        {dialog->btn_ok, QStringLiteral("确定"), {420, 367, 65, 25}},
        {dialog->btn_cancel, QStringLiteral("取消"), {513, 367, 65, 25}},
    };
    for (const auto &f : frames) {
        QCOMPARE(f.widget->geometry(), f.rect);
        // Group boxes are checked by title and every other entry by button text; the second cast
        // assumes each non-group is a QPushButton.
        if (auto *group = qobject_cast<QGroupBox *>(f.widget))
            QCOMPARE(group->title(), f.caption);
        else
            QCOMPARE(qobject_cast<QPushButton *>(f.widget)->text(), f.caption);
    }
    const auto items = [](QComboBox *box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    };
    QCOMPARE(items(dialog->cb_illegality), QStringList({"忽略并继续", "记录并继续", "公示并取消抢答"}));
    QCOMPARE(items(dialog->cb_show), QStringList({"序号+名称", "序号", "名称"}));
    QCOMPARE(items(dialog->cb_style), QStringList({"圆", "圆角矩形", "矩形", "五角形", "钻石"}));
    // Sixteen named colours with Custom last; ColorPicker::kStandardCount is used later as the
    // Custom entry's index.
    QCOMPARE(items(dialog->color_Conn),
             QStringList({"Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal", "Gray", "Silver", "Red",
                          "Lime", "Yellow", "Blue", "Fuchsia", "Aqua", "White", "Custom"}));
    QCOMPARE(dialog->IPAddressEdit->toolTip(), QStringLiteral("双击左侧“IP地址”获取本机IP地址"));
    QCOMPARE(dialog->pnl_bkColor->size(), QSize(35, 22));
    QCOMPARE(dialog->pnl_bkColor->toolTip(), QStringLiteral("双击修改"));
    QCOMPARE(dialog->btn_font_title->size(), QSize(51, 22));
    QCOMPARE(dialog->btn_font_light->font().family(), QStringLiteral("Arial"));
    QVERIFY(dialog->grp_sound->toolTip().isEmpty());
    QVERIFY(dialog->grp_sound->statusTip().startsWith(QStringLiteral("如果声音文件在程序所在目录")));
    QCOMPARE(dialog->chk_CountDown->text(), QStringLiteral("准备后自动倒计时"));
    // The countdown box holds 2 to 5 and the light count 4 to 60, while the light size box has no
    // bounds.
    QCOMPARE(dialog->edt_CountDown->minimum(), 2);
    QCOMPARE(dialog->edt_CountDown->maximum(), 5);
    QCOMPARE(dialog->sp_lightCNT->minimum(), 4);
    QCOMPARE(dialog->sp_lightCNT->maximum(), 60);
    QVERIFY(!dialog->sp_light->bounded());
    // Neither button is default or auto-default, which is why Return and Enter press nothing in
    // enterAndEscapeDoNothing.
    for (QPushButton *b : {dialog->btn_ok, dialog->btn_cancel}) {
        QVERIFY(!b->isDefault());
        QVERIFY(!b->autoDefault());
    }
}

void TestSettingsDialog::readFillsEveryControl()
{
    writeIni(kFullIni);
    auto w = window();
    const auto d = w->makeSettingsDialog();
    d->show();
    QCOMPARE(d->IPAddressEdit->text(), QStringLiteral("127.0.0.5"));
    QVERIFY(d->chk_CountDown->isChecked());
    QCOMPARE(d->cb_illegality->currentIndex(), 1);
    QCOMPARE(d->edt_CountDown->value(), 4);
    QCOMPARE(d->edt_title->text(), QStringLiteral("第一届知识竞赛"));
    // Reading the settings also puts the stored title on the window's title bar.
    QCOMPARE(w->Titlebar->text(), QStringLiteral("第一届知识竞赛"));
    // Colours are stored with red in the low byte: 255 is pure red, and 8421504 (0x808080) below
    // reads as Gray.
    QCOMPARE(d->pnl_bkColor->color(), QColor(255, 0, 0));
    QCOMPARE(d->FilenameEdit_pre->fileName(), QStringLiteral("pre.wav"));
    QCOMPARE(d->FilenameEdit_Start->fileName(), QStringLiteral("/usr/share/sounds/start.wav"));
    QCOMPARE(d->FilenameEdit_illegality->fileName(), QStringLiteral("foul.wav"));
    QCOMPARE(d->FilenameEdit_djs->fileName(), QStringLiteral("tick.wav"));
    QCOMPARE(d->FilenameEdit_Winner->fileName(), QStringLiteral("win.wav")); // stored as Sound_winner
    QCOMPARE(d->Flash_welcome->fileName(), QStringLiteral("welcome.html"));
    QCOMPARE(d->FilenameEdt_rule->fileName(), QStringLiteral("docs/rules.pdf"));
    QCOMPARE(d->sp_lightCNT->value(), 12);
    QCOMPARE(d->sp_light->value(), 90);
    QCOMPARE(d->cb_style->currentIndex(), 3);
    QCOMPARE(d->cb_show->currentIndex(), 2);
    QCOMPARE(d->color_DisConn->currentText(), QStringLiteral("Gray"));
    QCOMPARE(d->color_Conn->currentText(), QStringLiteral("Lime"));
    // 16711680 is 0xFF0000, blue in this byte order.
    QCOMPARE(d->color_succ->currentText(), QStringLiteral("Blue"));
    QCOMPARE(d->color_illegality->currentText(), QStringLiteral("Black"));
    // "[fsBold]" reads as the first style flag set; lightFontButton shows the third flag writes as
    // fsUnderline.
    QCOMPARE(d->lightFontRead(), (FontChoice{QStringLiteral("DejaVu Sans"), 14, 255, FontStyle{true, false, false, false}}));
}

void TestSettingsDialog::okWritesEveryKeyAndRedraws()
{
    writeIni(kFullIni);
    auto w = window();
    {
        const auto d = w->makeSettingsDialog();
        d->show();
        d->edt_title->setText(QStringLiteral("决赛"));
        d->sp_lightCNT->setValue(20);
        d->sp_light->setValue(50);
        d->cb_style->setCurrentIndex(4);
        // The colour list takes a stored integer directly; 255 selects red and is written back as
        // "255".
        d->color_Conn->setValue(255);
        d->pnl_bkColor->setColor(QColor(0, 0, 255));
        // The address is not checked: whatever is typed is written.
        d->IPAddressEdit->setText(QStringLiteral("not an address"));
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        w->settingsConfirmed(*d);
    }
    QVERIFY(m_errors.isEmpty());
    IniFile ini(iniPath());
    // The "<missing>" default tells an absent key apart from an empty value.
    const auto s = [&](const char *key) { return ini.readString(QStringLiteral("QDServer"), QString::fromLatin1(key), "<missing>"); };
    QCOMPARE(s("IpAddress"), QStringLiteral("not an address"));
    QCOMPARE(s("CountDown"), QStringLiteral("1"));
    QCOMPARE(s("IllegalityType"), QStringLiteral("1"));
    QCOMPARE(s("CountDownSeconds"), QStringLiteral("4"));
    QCOMPARE(s("Title"), QStringLiteral("决赛"));
    // Blue, QColor(0, 0, 255), is written with red in the low byte as 0xFF0000.
    QCOMPARE(s("Color_Back"), QString::number(0xFF0000));
    QCOMPARE(s("Sound_winner"), QStringLiteral("win.wav"));
    QCOMPARE(s("Welcome_2"), QStringLiteral("docs/rules.pdf"));
    QCOMPARE(s("light_Count"), QStringLiteral("20"));
    QCOMPARE(s("lightSize"), QStringLiteral("50"));
    QCOMPARE(s("style"), QStringLiteral("4"));
    QCOMPARE(s("ShowStyle"), QStringLiteral("2"));
    QCOMPARE(s("Color_Conn"), QStringLiteral("255"));
    QCOMPARE(s("Color_illegality"), QStringLiteral("0"));
    QCOMPARE(s("FontName_light"), QStringLiteral("DejaVu Sans"));
    QCOMPARE(s("FontSize_light"), QStringLiteral("14"));
    QCOMPARE(s("FontStyle_light"), QStringLiteral("[fsBold]"));
    // No title font was chosen, yet the Titlebar section is written from the title bar's
    // appearance.
    QCOMPARE(ini.readString(QStringLiteral("Titlebar"), QStringLiteral("FontName"), {}), QStringLiteral("宋体"));
    // The fifth sound key is written under its own name, no second line beside it.
    QCOMPARE(readAll(iniPath()).count("Sound_winner="), 1);
    QVERIFY(!readAll(iniPath()).contains("Sound_Winner="));

    // ApplyAppearance ran: title, background and lights as written.
    QCOMPARE(w->Titlebar->text(), QStringLiteral("决赛"));
    // Redraw after OK: twenty lights shown, and light 1 uses shape index 4 from the style list.
    QCOMPARE(visibleLights(*w), 20);
    QCOMPARE(w->Lights[1]->shape(), 4);
    QCOMPARE(w->pagecontrol->palette().color(QPalette::Window), QColor(0, 0, 255));
}

// Each row types text into one number box, clicks OK and expects the key's written value. The
// countdown box is held to 2 to 5 and the light count to 4 to 60, with a cleared box written as
// its minimum. Text with letters is refused and the value kept, and the unbounded light size box
// passes negatives and large values through, writing 0 when cleared.
void TestSettingsDialog::numberBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written");

    QTest::newRow("countdown 9 -> 5") << "edt_CountDown" << "9" << "CountDownSeconds" << "5";
    QTest::newRow("countdown cleared -> 2") << "edt_CountDown" << "" << "CountDownSeconds" << "2";
    QTest::newRow("countdown 1 -> 2") << "edt_CountDown" << "1" << "CountDownSeconds" << "2";
    QTest::newRow("countdown 3.5 reads 2") << "edt_CountDown" << "3.5" << "CountDownSeconds" << "2";
    QTest::newRow("countdown letters refused") << "edt_CountDown" << "4x" << "CountDownSeconds" << "4";
    QTest::newRow("light count 99 -> 60") << "sp_lightCNT" << "99" << "light_Count" << "60";
    QTest::newRow("light count -3 -> 4") << "sp_lightCNT" << "-3" << "light_Count" << "4";
    QTest::newRow("light count cleared -> 4") << "sp_lightCNT" << "" << "light_Count" << "4";
    QTest::newRow("light size cleared -> 0") << "sp_light" << "" << "lightSize" << "0";
    QTest::newRow("light size 500 -> 500") << "sp_light" << "500" << "lightSize" << "500";
    QTest::newRow("light size -20 -> -20") << "sp_light" << "-20" << "lightSize" << "-20";
}

void TestSettingsDialog::numberBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(QString, written);

    auto w = window();
    const auto d = w->makeSettingsDialog();
    d->show();
    const std::map<QString, NumberBox *> boxes{
        {QStringLiteral("edt_CountDown"), d->edt_CountDown},
        {QStringLiteral("sp_lightCNT"), d->sp_lightCNT},
        {QStringLiteral("sp_light"), d->sp_light},
    };
    // at throws for an unknown name, so a typo in a data row fails loudly rather than silently.
    NumberBox *number = boxes.at(box);
    number->setFocus();
    // Clearing, then typing key by key, puts the text through the box's own input handling, as a
    // user's typing would.
    number->clear();
    QTest::keyClicks(number, typed);
    // No Rush.ini is written first, so the key read back can only be what OK wrote.
    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    QCOMPARE(IniFile(iniPath()).readString(QStringLiteral("QDServer"), key, QStringLiteral("<missing>")), written);
}

// A stored index outside a list's entries leaves it with no selection, and OK writes -1. A value
// that is not a number reads as 0 and selects the first entry.
void TestSettingsDialog::listsWithoutSelection_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    QTest::newRow("IllegalityType 7") << "IllegalityType" << "7" << "-1";
    QTest::newRow("IllegalityType -1") << "IllegalityType" << "-1" << "-1";
    QTest::newRow("ShowStyle 3") << "ShowStyle" << "3" << "-1";
    QTest::newRow("style 9") << "style" << "9" << "-1";
    QTest::newRow("style not a number reads 0") << "style" << "star" << "0";
}

void TestSettingsDialog::listsWithoutSelection()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, written);
    // The file holds only the one key under test, so every other control keeps its built-in value.
    writeIni(QStringLiteral("[QDServer]\n%1=%2\n").arg(key, stored).toUtf8());
    auto w = window();
    const auto d = w->makeSettingsDialog();
    d->show();
    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    QCOMPARE(IniFile(iniPath()).readString(QStringLiteral("QDServer"), key, QString()), written);
}

void TestSettingsDialog::cancelWritesNothingButThePreviewStays()
{
    writeIni(kFullIni);
    const QByteArray before = readAll(iniPath());
    auto w = window();
    ScriptedDialogs dialogs;
    // The answer starts from the title bar's current appearance, changing only the font size and
    // outline.
    LabelAppearance chosen = w->Titlebar->appearance();
    chosen.fontSize = 30;
    chosen.effects.outline = true;
    dialogs.titleFontAnswers << chosen;
    {
        const auto d = w->makeSettingsDialog();
        d->show();
        d->IPAddressEdit->setText(QStringLiteral("127.0.0.9"));
        d->chk_CountDown->setChecked(false);
        d->cb_illegality->setCurrentIndex(0);
        d->edt_CountDown->setValue(2);
        // Editing the title previews it on the title bar at once, and cancel leaves that preview
        // in place.
        d->edt_title->setText(QStringLiteral("试题预览"));
        d->sp_lightCNT->setValue(40);
        d->color_succ->setValue(0);
        d->FilenameEdit_djs->setFileName(QStringLiteral("other.wav"));
        // The font answer is applied to the title bar when the dialog returns, before OK or
        // Cancel.
        QTest::mouseClick(d->btn_font_title, Qt::LeftButton);
        QTest::mouseClick(d->btn_cancel, Qt::LeftButton);
        QCOMPARE(d->result(), int(QDialog::Rejected));
    }
    // Cancel leaves Rush.ini byte for byte as it was.
    QCOMPARE(readAll(iniPath()), before);
    QCOMPARE(w->Titlebar->text(), QStringLiteral("试题预览"));
    QCOMPARE(w->Titlebar->appearance().fontSize, 30);
    QVERIFY(w->Titlebar->appearance().effects.outline);
    // The light count of 40 reaches the window only through OK, so the twelve stored lights
    // remain.
    QCOMPARE(visibleLights(*w), 12);

    // The close box cancels too.
    const auto d = w->makeSettingsDialog();
    d->show();
    d->sp_lightCNT->setValue(40);
    // Closing the window by its close box gives Rejected, like the Cancel button.
    d->close();
    QCOMPARE(d->result(), int(QDialog::Rejected));
    QCOMPARE(readAll(iniPath()), before);
}

void TestSettingsDialog::openingReplacesTheWinnersName()
{
    writeIni("[QDServer]\nTitle=知识竞赛\n");
    auto w = window();
    // The title bar is made to show something other than the stored title before the dialog opens.
    w->setTitleText(QStringLiteral("7,Winners"));
    const auto d = w->makeSettingsDialog();
    d->show();
    // Opening the dialog puts the stored title back, and rejecting does not restore the previous
    // text.
    QCOMPARE(w->Titlebar->text(), QStringLiteral("知识竞赛"));
    d->reject();
    QCOMPARE(w->Titlebar->text(), QStringLiteral("知识竞赛"));
}

void TestSettingsDialog::emptyStoredTitleLeavesTheTitleBar()
{
    // An empty stored title fills the edit with nothing and does not touch the title bar's text.
    writeIni("[QDServer]\nTitle=\n");
    auto w = window();
    w->setTitleText(QStringLiteral("7,Winners"));
    const auto d = w->makeSettingsDialog();
    d->show();
    QCOMPARE(d->edt_title->text(), QString());
    QCOMPARE(w->Titlebar->text(), QStringLiteral("7,Winners"));
}

void TestSettingsDialog::customColourKept()
{
    // 0x123456 is none of the sixteen; it shows as the custom entry and is written back.
    writeIni("[QDServer]\nColor_Conn=1193046\nColor_Succ=$FF00\n");
    auto w = window();
    const auto d = w->makeSettingsDialog();
    d->show();
    QCOMPARE(d->color_Conn->currentText(), QStringLiteral("Custom"));
    QCOMPARE(d->color_Conn->value(), 1193046);
    QCOMPARE(d->color_succ->currentText(), QStringLiteral("Lime"));
    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    QCOMPARE(IniFile(iniPath()).readInteger(QStringLiteral("QDServer"), QStringLiteral("Color_Conn"), 0), 1193046);
    QCOMPARE(IniFile(iniPath()).readInteger(QStringLiteral("QDServer"), QStringLiteral("Color_Succ"), 0), 65280);
}

void TestSettingsDialog::customEntryOpensTheColourDialog()
{
    // A new picker starts on Black with value 0.
    ColorPicker picker;
    QCOMPARE(picker.currentText(), QStringLiteral("Black"));
    QCOMPARE(picker.value(), 0);
    // 65535 is 0x00FFFF, red plus green, which is Yellow.
    picker.setValue(65535);
    QCOMPARE(picker.currentText(), QStringLiteral("Yellow"));

    ScriptedDialogs dialogs;
    // The first Custom choice is confirmed with (1, 2, 3); the second is cancelled.
    dialogs.colorAnswers << QColor(1, 2, 3) << std::nullopt;
    emit picker.activated(ColorPicker::kStandardCount); // "Custom" chosen, the dialog confirmed
    // The colour dialog opens on the current colour, Yellow.
    QCOMPARE(dialogs.colorsAsked.value(0), QColor(255, 255, 0));
    QCOMPARE(picker.currentText(), QStringLiteral("Custom"));
    // The chosen colour packs red in the low byte: 1 + 2 × 256 + 3 × 65536 = 197121.
    QCOMPARE(picker.value(), 1 | (2 << 8) | (3 << 16));

    // setCurrentIndex alone does not emit activated, so the test emits it as a user's choice
    // would.
    picker.setCurrentIndex(9);
    emit picker.activated(9); // Red
    picker.setCurrentIndex(ColorPicker::kStandardCount);
    emit picker.activated(ColorPicker::kStandardCount); // the dialog cancelled
    // A cancelled colour dialog puts back the previous entry and its value.
    QCOMPARE(picker.currentText(), QStringLiteral("Red"));
    QCOMPARE(picker.value(), 255);
}

void TestSettingsDialog::backgroundSwatch()
{
    auto w = window();
    ScriptedDialogs dialogs;
    // The first double-click's dialog is cancelled, and the second returns (10, 20, 30).
    dialogs.colorAnswers << std::nullopt << QColor(10, 20, 30);
    const auto d = w->makeSettingsDialog();
    d->show();
    // With no Rush.ini the swatch shows this built-in background colour.
    const QColor stored(166, 202, 240);
    QCOMPARE(d->pnl_bkColor->color(), stored);
    QTest::mouseDClick(d->pnl_bkColor, Qt::LeftButton);
    QCOMPARE(d->pnl_bkColor->color(), stored); // cancelled
    QTest::mouseDClick(d->pnl_bkColor, Qt::LeftButton);
    // Both dialogs open on the stored colour, since the cancelled one changed nothing.
    QCOMPARE(dialogs.colorsAsked, QList<QColor>({stored, stored}));
    QCOMPARE(d->pnl_bkColor->color(), QColor(10, 20, 30));
    // The window changes only after OK.
    QCOMPARE(w->pagecontrol->palette().color(QPalette::Window), stored);
    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    QCOMPARE(w->pagecontrol->palette().color(QPalette::Window), QColor(10, 20, 30));
}

void TestSettingsDialog::fileFieldsBrowse()
{
    auto w = window();
    ScriptedDialogs dialogs;
    // Three browse answers in turn: a sound file, an empty string as a cancel, and a document.
    dialogs.fileAnswers << QStringLiteral("/srv/cues/go.wav") << QString() << QStringLiteral("/srv/docs/welcome.pdf");
    const auto d = w->makeSettingsDialog();
    d->show();
    QTest::mouseClick(d->FilenameEdit_Start->browseButton(), Qt::LeftButton);
    QCOMPARE(d->FilenameEdit_Start->fileName(), QStringLiteral("/srv/cues/go.wav"));
    QTest::mouseClick(d->FilenameEdit_Start->browseButton(), Qt::LeftButton); // cancelled: kept
    QCOMPARE(d->FilenameEdit_Start->fileName(), QStringLiteral("/srv/cues/go.wav"));
    QTest::mouseClick(d->Flash_welcome->browseButton(), Qt::LeftButton);
    QCOMPARE(d->Flash_welcome->fileName(), QStringLiteral("/srv/docs/welcome.pdf"));

    QCOMPARE(dialogs.filesAsked.size(), 3);
    // Sound fields ask with a WAV filter, while the welcome field asks with no filter.
    QCOMPARE(dialogs.filesAsked[0].title, QStringLiteral("选择声音文件"));
    QCOMPARE(dialogs.filesAsked[0].filter, QStringLiteral("wav Files (*.wav)"));
    // The second browse starts from the field's current file name.
    QCOMPARE(dialogs.filesAsked[1].startPath, QStringLiteral("/srv/cues/go.wav"));
    QCOMPARE(dialogs.filesAsked[2].title, QStringLiteral("请选择欢迎文件"));
    QCOMPARE(dialogs.filesAsked[2].filter, QString());

    // A path with "/" is a path here, and is written as such.
    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(IniFile(iniPath()).readString(QStringLiteral("QDServer"), QStringLiteral("Sound_start"), {}),
             QStringLiteral("/srv/cues/go.wav"));
}

void TestSettingsDialog::soundFieldsOfferTheBundledCues()
{
    // Sound_pre is stored empty and Sound_start holds a file of its own; the default buttons are
    // checked the same for both.
    writeIni("[QDServer]\nSound_pre=\nSound_start=mine.wav\n");
    auto w = window();
    const auto d = w->makeSettingsDialog();
    d->show();
    // Each of the five sound fields with its settings key and the name of the file bundled for it.
    const struct
    {
        FileNameEdit *edit;
        const char *key;
        const char *file;
    } sounds[] = {
        {d->FilenameEdit_pre, "Sound_pre", "prepare.wav"},      {d->FilenameEdit_Start, "Sound_start", "start.wav"},
        {d->FilenameEdit_illegality, "Sound_illegality", "foul.wav"}, {d->FilenameEdit_djs, "Sound_djs", "tick.wav"},
        {d->FilenameEdit_Winner, "Sound_winner", "winner.wav"},
    };
    for (const auto &s : sounds) {
        QToolButton *button = s.edit->defaultButton();
        QVERIFY2(button->isVisible(), s.key);
        QCOMPARE(button->text(), QStringLiteral("默认"));
        // The bundled file, in its folder beside the program or, run from the build folder, the
        // source tree's.
        const QFileInfo bundled(s.edit->defaultFile());
        QCOMPARE(bundled.fileName(), QLatin1String(s.file));
        QVERIFY2(bundled.isFile() && bundled.isAbsolute(), qPrintable(bundled.filePath()));
        QVERIFY(button->toolTip().endsWith(bundled.filePath()));
        // Nothing is filled in until it is chosen: an empty key stays silent.
        QVERIFY(s.edit->fileName() != bundled.filePath());
        // Pressing 默认 fills in the bundled file's absolute path.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(s.edit->fileName(), bundled.filePath());
    }
    // The documents have no bundled file.
    for (FileNameEdit *e : {d->Flash_welcome, d->FilenameEdt_rule})
        QVERIFY(e->defaultButton()->isHidden());

    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    QVERIFY(m_errors.isEmpty());
    IniFile ini(iniPath());
    for (const auto &s : sounds) {
        const QString stored = ini.readString(QStringLiteral("QDServer"), QLatin1String(s.key), {});
        // What OK writes is the bundled path, with the expected file name.
        QCOMPARE(QFileInfo(stored).fileName(), QLatin1String(s.file));
        // The cue player finds what was stored, wherever the host is started.
        QCOMPARE(CuePlayer::resolve(stored, QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent")),
                 QFileInfo(stored).absoluteFilePath());
    }
}

void TestSettingsDialog::bundledSoundFolder()
{
    // Installed: share/rushbuzzer/sounds beside the program's bin folder comes first.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("usr/bin")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("usr/share/rushbuzzer/sounds")));
    // An existing share folder beside the given bin folder is returned in preference to the source
    // tree's.
    QCOMPARE(CuePlayer::bundledSoundFolder(m_dir->filePath(QStringLiteral("usr/bin"))),
             m_dir->filePath(QStringLiteral("usr/share/rushbuzzer/sounds")));

    // Elsewhere (the build folder) the source tree's, which holds every cue: short 16-bit mono WAV.
    const QString source = CuePlayer::bundledSoundFolder(m_dir->path());
    QVERIFY(source.endsWith(QStringLiteral("/data/sounds")));
    for (const char *name : {"prepare.wav", "start.wav", "foul.wav", "tick.wav", "winner.wav", "timeup.wav"}) {
        const QByteArray wav = readAll(QDir(source).filePath(QLatin1String(name)));
        // A canonical WAV starts with RIFF, and bytes 8 to 15 hold "WAVEfmt ".
        QVERIFY2(wav.startsWith("RIFF") && wav.mid(8, 8) == "WAVEfmt ", name);
        // WAV header fields are little-endian, so the low byte comes first.
        const auto u16 = [&wav](int at) { return quint16(uchar(wav[at]) | uchar(wav[at + 1]) << 8); };
        const auto u32 = [&u16](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
        QCOMPARE(u16(20), quint16(1));  // PCM
        QCOMPARE(u16(22), quint16(1));  // mono
        QCOMPARE(u16(34), quint16(16)); // bits
        // The byte rate at offset 28 is one second of sound; at 44100 samples a second, 16-bit
        // mono is 88200 bytes, so a smaller file lasts under a second.
        const quint32 bytesPerSecond = u32(28);
        QVERIFY2(bytesPerSecond > 0 && quint32(wav.size()) < bytesPerSecond, name); // under a second
    }
}

void TestSettingsDialog::addressFromTheLabelsDoubleClick()
{
    auto w = window();
    const auto d = w->makeSettingsDialog();
    d->show();
    d->IPAddressEdit->setText(QStringLiteral("typed"));
    QString address;
    // When the machine's address cannot be found, the double-click must leave the typed text as it
    // was.
    const bool found = GetLocalIP(address);
    QTest::mouseDClick(d->lbl_ip, Qt::LeftButton);
    QCOMPARE(d->IPAddressEdit->text(), found ? address : QStringLiteral("typed"));
    QVERIFY(m_errors.isEmpty());
}

void TestSettingsDialog::lightFontButton()
{
    writeIni("[QDServer]\nFontName_light=DejaVu Sans\nFontSize_light=20\nFontStyle_light=[fsItalic]\n");
    auto w = window();
    ScriptedDialogs dialogs;
    const FontChoice chosen{QStringLiteral("DejaVu Serif"), 16, 255, FontStyle{true, false, true, false}};
    // The first light font dialog is cancelled, and the second returns DejaVu Serif 16 in red,
    // bold and underlined.
    dialogs.fontAnswers << std::nullopt << chosen;
    // Not chosen: the keys are written back as the lights have them.
    {
        const auto d = w->makeSettingsDialog();
        d->show();
        QTest::mouseClick(d->btn_font_light, Qt::LeftButton); // cancelled
        // The font dialog opens on the stored size 20 and italic style.
        QCOMPARE(dialogs.fontsAsked.value(0).pointSize, 20);
        QVERIFY(dialogs.fontsAsked.value(0).style.italic);
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        w->settingsConfirmed(*d);
    }
    IniFile ini(iniPath());
    // After a cancelled font choice, OK writes the stored keys back unchanged.
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("FontStyle_light"), {}), QStringLiteral("[fsItalic]"));
    QCOMPARE(ini.readInteger(QStringLiteral("QDServer"), QStringLiteral("FontSize_light"), 0), 20);
    // Chosen: the four keys, and the lights after OK.
    {
        const auto d = w->makeSettingsDialog();
        d->show();
        QTest::mouseClick(d->btn_font_light, Qt::LeftButton);
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        w->settingsConfirmed(*d);
    }
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("FontName_light"), {}), QStringLiteral("DejaVu Serif"));
    QCOMPARE(ini.readInteger(QStringLiteral("QDServer"), QStringLiteral("FontSize_light"), 0), 16);
    QCOMPARE(ini.readInteger(QStringLiteral("QDServer"), QStringLiteral("FontColor_light"), 0), 255);
    // Bold and underline flags are written as "[fsBold,fsUnderline]".
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("FontStyle_light"), {}),
             QStringLiteral("[fsBold,fsUnderline]"));
    QCOMPARE(w->Lights[5]->numberFont().pointSize(), 16);
    QVERIFY(w->Lights[5]->numberFont().underline());
    // Font colour 255 is red in the low-red byte order, as shown on the lights.
    QCOMPARE(w->Lights[5]->textColor(), QColor(255, 0, 0));
}

void TestSettingsDialog::titleFontAndTexturePicture()
{
    auto w = window();
    ScriptedDialogs dialogs;
    LabelAppearance chosen = w->Titlebar->appearance();
    chosen.fontName = QStringLiteral("DejaVu Sans");
    chosen.effects.shadow = true;
    chosen.effects.gradual = true;
    chosen.effects.texture = true;
    // A 16 by 8 texture, so the saved picture can be recognised by its size.
    chosen.texture = QImage(16, 8, QImage::Format_RGB32);
    chosen.texture.fill(Qt::darkCyan);
    dialogs.titleFontAnswers << chosen;
    const QString picture = labelTexturePath(QStringLiteral("Titlebar"), true);
    // cleanup of the previous test is what keeps this picture absent at the start.
    QVERIFY(!QFile::exists(picture));
    const auto d = w->makeSettingsDialog();
    d->show();
    QTest::mouseClick(d->btn_font_title, Qt::LeftButton);
    // The title font dialog is given the sample string checked here.
    QCOMPARE(dialogs.titleFontSamples.value(0), QStringLiteral("Ventrel软件"));
    // Applied to the title bar at once, saved only with OK.
    QVERIFY(w->Titlebar->appearance().effects.shadow);
    QVERIFY(!QFile::exists(picture));
    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    // OK saves the texture picture, at its own 16 by 8 size.
    QVERIFY(QFile::exists(picture));
    QCOMPARE(QImage(picture).size(), QSize(16, 8));
    IniFile ini(iniPath());
    QCOMPARE(ini.readString(QStringLiteral("Titlebar"), QStringLiteral("FontName"), {}), QStringLiteral("DejaVu Sans"));
    QVERIFY(ini.readBool(QStringLiteral("Titlebar"), QStringLiteral("Shadow"), false));
    QVERIFY(ini.readBool(QStringLiteral("Titlebar"), QStringLiteral("Texture"), false));
    // ApplyAppearance loaded it back.
    QVERIFY(w->Titlebar->appearance().effects.gradual);
    QCOMPARE(w->Titlebar->appearance().texture.size(), QSize(16, 8));
}

void TestSettingsDialog::fileNameThatCannotBeOne()
{
    // A NUL byte inside Sound_start's value makes it impossible as a file name.
    QByteArray ini = "[QDServer]\nTitle=Old\nSound_pre=a.wav\nSound_start=bad";
    ini += '\0';
    ini += "name.wav\nSound_illegality=keep.wav\nlight_Count=12\nColor_Conn=255\n";
    writeIni(ini);
    auto w = window();
    const auto d = w->makeSettingsDialog();
    d->show();
    // Reading reports one error with the bad name, and the dialog still opens.
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].startsWith(QStringLiteral("Invalid file name - bad")), qPrintable(m_errors[0]));
    QVERIFY(d->isVisible());
    // Filled before it; design values after it.
    QCOMPARE(d->edt_title->text(), QStringLiteral("Old"));
    QCOMPARE(d->FilenameEdit_pre->fileName(), QStringLiteral("a.wav"));
    // Reading stopped at the bad key: controls before it are filled, while the illegality sound
    // and the light count after it keep built-in values (empty, and the minimum 4).
    QCOMPARE(d->FilenameEdit_illegality->fileName(), QString());
    QCOMPARE(d->sp_lightCNT->value(), 4);

    d->edt_title->setText(QStringLiteral("New"));
    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    // Only what was read is written back; the rest keeps its stored values.
    IniFile file(iniPath());
    QCOMPARE(file.readString(QStringLiteral("QDServer"), QStringLiteral("Title"), {}), QStringLiteral("New"));
    QCOMPARE(file.readString(QStringLiteral("QDServer"), QStringLiteral("Sound_illegality"), {}), QStringLiteral("keep.wav"));
    QCOMPARE(file.readInteger(QStringLiteral("QDServer"), QStringLiteral("light_Count"), 0), 12);
    QCOMPARE(file.readInteger(QStringLiteral("QDServer"), QStringLiteral("Color_Conn"), 0), 255);
    // The stored count of 12 still reaches the window after OK, since the key was kept.
    QCOMPARE(visibleLights(*w), 12);
}

void TestSettingsDialog::readOnlySettingsFile()
{
    writeIni("[QDServer]\nlight_Count=12\n");
    auto w = window();
    const QByteArray before = readAll(iniPath());
    const auto d = w->makeSettingsDialog();
    d->show();
    d->sp_lightCNT->setValue(40);
    // The file is made read-only after the dialog has read it, so only the write on OK fails.
    QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    // Write permission is restored so the folder can be cleaned up.
    QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Exactly one error, naming the file by absolute path.
    QCOMPARE(m_errors, QStringList{QStringLiteral("Unable to write to ") + QFileInfo(iniPath()).absoluteFilePath()});
    QCOMPARE(readAll(iniPath()), before);
    QCOMPARE(visibleLights(*w), 12); // ApplyAppearance did not run
}

void TestSettingsDialog::refusedTexturePictureStopsMidway()
{
    // The picture's place is taken by a folder: the keys before it are written, the rest not.
    const QString picture = labelTexturePath(QStringLiteral("Titlebar"), true);
    // A folder at the picture's path makes saving the picture fail.
    QVERIFY(QDir().mkpath(picture));
    writeIni("[QDServer]\nlight_Count=12\n");
    auto w = window();
    ScriptedDialogs dialogs;
    LabelAppearance chosen = w->Titlebar->appearance();
    chosen.texture = QImage(4, 4, QImage::Format_RGB32);
    chosen.texture.fill(Qt::red);
    dialogs.titleFontAnswers << chosen;
    const auto d = w->makeSettingsDialog();
    d->show();
    d->edt_title->setText(QStringLiteral("新标题"));
    // The title is written before the picture and the light count after it, so only the title
    // reaches the file.
    d->sp_lightCNT->setValue(40);
    QTest::mouseClick(d->btn_font_title, Qt::LeftButton);
    QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    w->settingsConfirmed(*d);
    QCOMPARE(m_errors.size(), 1);
    // The failure is reported as one error beginning "Cannot create file".
    QVERIFY2(m_errors[0].startsWith(QStringLiteral("Cannot create file \"")), qPrintable(m_errors[0]));
    IniFile ini(iniPath());
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("Title"), {}), QStringLiteral("新标题"));
    QCOMPARE(ini.readInteger(QStringLiteral("QDServer"), QStringLiteral("light_Count"), 0), 12);
    // No Titlebar key such as Alpha was written once the picture failed.
    QCOMPARE(ini.readString(QStringLiteral("Titlebar"), QStringLiteral("Alpha"), QStringLiteral("<none>")), QStringLiteral("<none>"));
    // The appearance was not reapplied, so twelve lights remain.
    QCOMPARE(visibleLights(*w), 12);
}

void TestSettingsDialog::enterAndEscapeDoNothing()
{
    auto w = window();
    const auto d = w->makeSettingsDialog();
    d->show();
    // Waiting until the dialog is on screen lets key clicks reach the focused widget.
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    for (QWidget *focus : {static_cast<QWidget *>(d->btn_ok), static_cast<QWidget *>(d->btn_cancel),
                           static_cast<QWidget *>(d->edt_title)}) {
        focus->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(focus, key);
            // Return, Enter and Escape leave the dialog open whichever of these has focus.
            QVERIFY(d->isVisible());
            QCOMPARE(d->result(), 0);
        }
    }
    // Space presses the button that has the focus.
    d->btn_cancel->setFocus();
    // Space on the focused Cancel button clicks it, closing the dialog as Rejected.
    QTest::keyClick(d->btn_cancel, Qt::Key_Space);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Rejected));
}

void TestSettingsDialog::menuCommandOpensAndApplies()
{
    auto w = window();
    w->show();
    bool seen = false;
    // The menu command blocks in the modal dialog, so the edits are queued on a zero timer first.
    // The timer runs inside the dialog's event loop, finds it as the active modal widget, changes
    // the count and clicks OK.
    QTimer::singleShot(0, this, [&] {
        auto *d = qobject_cast<Tfrm_set *>(QApplication::activeModalWidget());
        QVERIFY(d);
        seen = true;
        d->sp_lightCNT->setValue(8);
        d->btn_ok->click();
    });
    w->act_set->trigger();
    // seen proves the timer ran, so a missing dialog fails here and not only through the counts
    // below.
    QVERIFY(seen);
    // The menu path writes and applies by itself, with no settingsConfirmed call from the test.
    QCOMPARE(visibleLights(*w), 8);
    QCOMPARE(IniFile(iniPath()).readInteger(QStringLiteral("QDServer"), QStringLiteral("light_Count"), 0), 8);
}

void TestSettingsDialog::standardButtonsInChinese()
{
    // installChineseQtTexts reports whether the translations were loaded.
    QVERIFY(installChineseQtTexts());
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    // The & mnemonic markers are removed, and startsWith leaves room for any text after the word.
    const auto text = [&](QMessageBox::StandardButton b) { return box.button(b)->text().remove(u'&'); };
    QVERIFY2(text(QMessageBox::Ok).startsWith(QStringLiteral("确定")), qPrintable(text(QMessageBox::Ok)));
    QVERIFY(text(QMessageBox::Cancel).startsWith(QStringLiteral("取消")));
    QVERIFY(text(QMessageBox::Yes).startsWith(QStringLiteral("是")));
    QVERIFY(text(QMessageBox::No).startsWith(QStringLiteral("否")));
}

// The online users window holds the main window's keys while it is open: minimised out of sight
// it would leave the quiz master without them, so minimising closes it.
void TestSettingsDialog::usersWindowMinimisedCloses()
{
    UserTable users;
    Tfrm_users window(users);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setWindowState(Qt::WindowMinimized);
    // The window system delivers the minimised state asynchronously, so the check retries until
    // the window is gone.
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

namespace {

// Shows the contest page from its button; edit runs on the page, then its button closes it.
void throughContestPage(Tfrm_set &d, const std::function<void(Tfrm_contest &)> &edit, bool ok = true)
{
    // Queued before the click, the edits run from the event loop once the page shows. QTRY_VERIFY
    // waits for it, and then the page's OK or Cancel is clicked. edit is captured by value, while
    // d is captured by reference.
    QTimer::singleShot(0, &d, [&d, edit, ok] {
        QTRY_VERIFY(d.contestPage->isVisible());
        edit(*d.contestPage);
        QTest::mouseClick(ok ? d.contestPage->btn_ok : d.contestPage->btn_cancel, Qt::LeftButton);
    });
    QTest::mouseClick(d.btn_contest, Qt::LeftButton);
}

// The contest section together with foul handling set to list index 1, and two teams by seat
// range.
const char kContestIni[] = "[QDServer]\nIllegalityType=1\n[Contest]\nBuzzWindowSeconds=15\nAnswerSeconds=30\n"
                           "SecondChance=1\nLockoutMs=400\nTeams=1-3:红队;4-6:蓝队\nTeamLockout=1\n"
                           "PointsCorrect=20\nPointsWrong=-10\nKeepScores=1\nSound_timeUp=end.wav\n";

} // namespace

// The page is filled with the dialog and written through the same settings file rules.
void TestSettingsDialog::contestPageReadsAndWrites()
{
    writeIni(kContestIni);
    auto w = window();
    {
        const auto d = w->makeSettingsDialog();
        d->show();
        // The page's values are filled from the [Contest] keys as soon as the dialog is made.
        QCOMPARE(d->contestPage->values(),
                 (Tfrm_contest::Values{15, 30, true, false, 400, QStringLiteral("1-3:红队;4-6:蓝队"), true, 20, -10, true,
                                       QStringLiteral("end.wav"), QString()}));
        // The teams text is summarised as a count and the team names.
        QCOMPARE(d->contestPage->lbl_teams->text(), QStringLiteral("2 队：红队、蓝队"));
        throughContestPage(*d, [](Tfrm_contest &page) {
            // The clocks' cues offer the one that comes with the program.
            for (FileNameEdit *sound : {page.edt_soundTimeUp, page.edt_soundAnswerTime}) {
                QCOMPARE(QFileInfo(sound->defaultFile()).fileName(), QStringLiteral("timeup.wav"));
                QVERIFY(QFileInfo(sound->defaultFile()).isFile());
            }
            // The answer-time cue is filled by its default button with the bundled path, and the
            // time-up cue is emptied.
            QTest::mouseClick(page.edt_soundAnswerTime->defaultButton(), Qt::LeftButton);
            page.edt_soundTimeUp->setFileName(QString());
            page.edt_buzzWindow->setValue(0);
            page.edt_answer->setValue(45);
            page.chk_secondChance->setChecked(false);
            // Seats may also be listed with commas, and are written back as typed.
            page.edt_teams->setText(QStringLiteral("1,3:甲;2:乙"));
            page.edt_pointsWrong->setValue(-3);
            page.chk_keepScores->setChecked(false);
        });
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        w->settingsConfirmed(*d);
    }
    QVERIFY(m_errors.isEmpty());
    IniFile ini(iniPath());
    const auto c = [&](const char *key) { return ini.readString(QStringLiteral("Contest"), QString::fromLatin1(key), "<missing>"); };
    QCOMPARE(c("BuzzWindowSeconds"), QStringLiteral("0"));
    QCOMPARE(c("AnswerSeconds"), QStringLiteral("45"));
    QCOMPARE(c("SecondChance"), QStringLiteral("0"));
    QCOMPARE(c("LockoutMs"), QStringLiteral("400"));
    QCOMPARE(c("Teams"), QStringLiteral("1,3:甲;2:乙"));
    // Values the page did not change are written back as read.
    QCOMPARE(c("TeamLockout"), QStringLiteral("1"));
    QCOMPARE(c("PointsCorrect"), QStringLiteral("20"));
    QCOMPARE(c("PointsWrong"), QStringLiteral("-3"));
    QCOMPARE(c("KeepScores"), QStringLiteral("0"));
    QCOMPARE(c("Sound_timeUp"), QString());
    // The answer-time key holds the bundled file's path.
    QVERIFY2(c("Sound_answerTime").endsWith(QStringLiteral("/timeup.wav")), qPrintable(c("Sound_answerTime")));
    // The page's writes leave foul handling at 1.
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("IllegalityType"), {}), QStringLiteral("1"));
    // The window applied the new teams: rings for 1 to 3 only.
    QVERIFY(w->Lights[3]->ringColor().isValid());
    QVERIFY(!w->Lights[4]->ringColor().isValid());
    // Read back as the page wrote it.
    const auto again = w->makeSettingsDialog();
    again->show();
    QCOMPARE(again->contestPage->values().answerSeconds, 45);
}

void TestSettingsDialog::contestPageUntouchedWritesNothing()
{
    // IllegalityType 3 is the early-buzz lockout, which the foul list has no entry for.
    writeIni("[QDServer]\nIllegalityType=3\n");
    auto w = window();
    {
        const auto d = w->makeSettingsDialog();
        d->show();
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        w->settingsConfirmed(*d);
    }
    const QByteArray file = readAll(iniPath());
    // An untouched page with nothing stored writes no [Contest] section.
    QVERIFY(!file.contains("[Contest]"));
    // The lockout the foul list cannot show is kept as it was.
    QVERIFY(file.contains("IllegalityType=3"));
}

void TestSettingsDialog::contestPageCancelPutsBack()
{
    writeIni(kContestIni);
    auto w = window();
    const QByteArray before = readAll(iniPath());
    {
        const auto d = w->makeSettingsDialog();
        d->show();
        // The page's values before it is opened, to compare after Cancel.
        const Tfrm_contest::Values shown = d->contestPage->values();
        throughContestPage(*d, [](Tfrm_contest &page) {
            page.edt_answer->setValue(5);
            // Turning the lockout on would clear the foul list's selection, as
            // earlyBuzzLockoutAndTheFoulList shows, so Cancel must put that back too.
            page.chk_lockout->setChecked(true);
        }, false);
        QCOMPARE(d->contestPage->values(), shown);
        QCOMPARE(d->cb_illegality->currentIndex(), 1);
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        w->settingsConfirmed(*d);
    }
    IniFile ini(iniPath());
    // The cancelled answer time of 5 was not written.
    QCOMPARE(ini.readString(QStringLiteral("Contest"), QStringLiteral("AnswerSeconds"), {}), QStringLiteral("30"));
    QCOMPARE(ini.readString(QStringLiteral("QDServer"), QStringLiteral("IllegalityType"), {}), QStringLiteral("1"));
    Q_UNUSED(before);
}

void TestSettingsDialog::contestPageHoldsValuesToTheirRanges()
{
    // Values past their limits, a lockout that is not a number, and teams that cannot be read.
    writeIni("[Contest]\nBuzzWindowSeconds=99999\nAnswerSeconds=-4\nLockoutMs=abc\nPointsCorrect=5000\n"
             "PointsWrong=-5000\nTeams=0-99:x\n");
    auto w = window();
    const auto d = w->makeSettingsDialog();
    d->show();
    QCOMPARE(d->contestPage->values(),
             (Tfrm_contest::Values{3600, 0, false, false, 250, QStringLiteral("0-99:x"), false, 1000, -1000, false, {}, {}}));
    // Unreadable teams are shown with a hint and an example.
    QCOMPARE(d->contestPage->lbl_teams->text(), QStringLiteral("无法识别，例如 1-3:红队;4-6:蓝队"));
    // Typed out of range, a number is brought into range by OK.
    throughContestPage(*d, [](Tfrm_contest &page) {
        page.edt_pointsCorrect->setFocus();
        page.edt_pointsCorrect->selectAll();
        QTest::keyClicks(page.edt_pointsCorrect, QStringLiteral("-9999"));
    });
    // The typed -9999 is brought to -1000 when the page's OK is clicked.
    QCOMPARE(d->contestPage->values().pointsCorrect, -1000);
}

// The early-buzz lockout (IllegalityType 3) is chosen on the contest page and takes the foul
// list's place; a choice in the foul list takes it back.
void TestSettingsDialog::earlyBuzzLockoutAndTheFoulList()
{
    writeIni("[QDServer]\nIllegalityType=1\n");
    auto w = window();
    {
        const auto d = w->makeSettingsDialog();
        d->show();
        // Ticking the lockout on the page clears the foul list's selection.
        throughContestPage(*d, [](Tfrm_contest &page) { page.chk_lockout->setChecked(true); });
        QCOMPARE(d->cb_illegality->currentIndex(), -1);
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        w->settingsConfirmed(*d);
    }
    IniFile ini(iniPath());
    const auto type = [&] { return ini.readString(QStringLiteral("QDServer"), QStringLiteral("IllegalityType"), {}); };
    // With no foul list selection and the lockout on, OK writes IllegalityType 3.
    QCOMPARE(type(), QStringLiteral("3"));
    {
        const auto d = w->makeSettingsDialog();
        d->show();
        QVERIFY(d->contestPage->values().lockout);
        QCOMPARE(d->cb_illegality->currentIndex(), -1);
        QCOMPARE(d->cb_illegality->currentText(), QString());
        // On reopening, the empty list shows the lockout as its placeholder text.
        QCOMPARE(d->cb_illegality->placeholderText(), QStringLiteral("只锁定提前者"));
        d->cb_illegality->setFocus();
        // A choice in the list, as the user makes it.
        QTest::keyClick(d->cb_illegality, Qt::Key_Down);
        QVERIFY(d->cb_illegality->currentIndex() >= 0);
        QVERIFY(!d->contestPage->values().lockout);
        const int chosen = d->cb_illegality->currentIndex();
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        w->settingsConfirmed(*d);
        // The chosen entry's index is written in place of 3.
        QCOMPARE(type(), QString::number(chosen));
    }
    {
        // Turned off on the page again: the foul list goes back to its default.
        writeIni("[QDServer]\nIllegalityType=3\n");
        const auto d = w->makeSettingsDialog();
        d->show();
        throughContestPage(*d, [](Tfrm_contest &page) { page.chk_lockout->setChecked(false); });
        // Turning the lockout off leaves the foul list on index 2, which OK writes.
        QCOMPARE(d->cb_illegality->currentIndex(), 2);
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        w->settingsConfirmed(*d);
        QCOMPARE(type(), QStringLiteral("2"));
    }
}

// QTEST_MAIN creates the application object and runs every private slot, with init and cleanup
// around each test.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
