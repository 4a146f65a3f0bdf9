/*
 * Builds the settings dialog over the main window it is handed. It reads the hot key and language
 * from that window's ClientIni, and on OK writes them back together with both fonts. The font
 * buttons pass a chosen font straight to the main window's setters, so it shows at once, and
 * Cancel only closes the dialog. The fonts reach client.ini only through store(). The constructor
 * ends with FormCreate, which fills hk1 and cbb_language and so needs both built first.
 */
#include "Tfrm_sys.h"

#include "Dialogs.h"
#include "Helpers.h"
#include "HotKeyEdit.h"
#include "IniFile.h"
#include "TfrmClient.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
// The one section of client.ini under which every key this dialog reads or writes is kept.
const QString kUserData = QStringLiteral("UserData");
}

Tfrm_sys::Tfrm_sys(TfrmClient &main, QWidget *parent) : QDialog(parent), m_main(main)
{
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The size comes from the class constants, and together with the fixed-size hint the dialog
    // cannot be resized.
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    setFont(font);

    lbl_hotkey = new QLabel(QStringLiteral("抢答热键"), this);
    lbl_hotkey->setGeometry(16, 22, 56, 22);
    hk1 = new HotKeyEdit(this);
    hk1->setGeometry(76, 20, 128, 24);
    lbl_hotkey->setBuddy(hk1);
    // A key combination the editor refuses is reported as a line in the main window's message
    // area.
    connect(hk1, &HotKeyEdit::refused, &m_main, &TfrmClient::showNotice);

    btn_btnFont = new QPushButton(QStringLiteral("按钮字体"), this);
    btn_btnFont->setGeometry(16, 62, 88, 28);
    btn_MemoFont = new QPushButton(QStringLiteral("备注字体"), this);
    btn_MemoFont->setGeometry(116, 62, 88, 28);
    btnok = new QPushButton(QStringLiteral("确定"), this);
    btnok->setGeometry(30, 118, 72, 28);
    // Enter presses OK. The other buttons lose auto-default so that focusing one of them does not
    // take Enter away from OK.
    btnok->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setGeometry(118, 118, 72, 28);
    for (QPushButton *b : {btn_btnFont, btn_MemoFont, btnCancel})
        b->setAutoDefault(false);

    // The language list is kept and stored but changes nothing: hidden below the dialog.
    lbl_language = new QLabel(QStringLiteral("Language"), this);
    lbl_language->setGeometry(16, 180, 56, 22);
    lbl_language->hide();
    cbb_language = new QComboBox(this);
    cbb_language->setEditable(false);
    cbb_language->setGeometry(76, 180, 128, 22);
    cbb_language->hide();

    connect(btn_btnFont, &QPushButton::clicked, this, &Tfrm_sys::btn_btnFontClick);
    connect(btn_MemoFont, &QPushButton::clicked, this, &Tfrm_sys::btn_MemoFontClick);
    connect(btnok, &QPushButton::clicked, this, &Tfrm_sys::btnokClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc presses it too

    // This runs last because it fills hk1 and cbb_language, which must already exist.
    FormCreate();
}

QStringList Tfrm_sys::ListLanguageFiles(const QString &folder)
{
    QStringList names;
    const QDir dir(folder);
    // Only plain files matching *.ini are listed, in the folder's own unsorted order.
    for (const QString &entry : dir.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Unsorted)) {
        // The settings file sits in the same folder but is not a language file.
        if (entry == QLatin1String("client.ini"))
            continue;
        // Drops the four characters of ".ini", so "english.ini" becomes "english".
        names << entry.left(entry.size() - 4);
    }
    return names;
}

void Tfrm_sys::FormCreate()
{
    IniFile &ini = m_main.ClientIni;
    // When client.ini has no Hotkey entry, the text "F9" is converted instead.
    hk1->setHotKey(textToShortCut(ini.readString(kUserData, QStringLiteral("Hotkey"), QStringLiteral("F9"))));
    cbb_language->addItems(ListLanguageFiles(QCoreApplication::applicationDirPath()));
    const QString language = ini.readString(kUserData, QStringLiteral("Language_name"), QStringLiteral("english"));
    // Nothing is selected unless a listed name equals the stored one with case ignored. With no
    // match the index stays -1, and store() then writes an empty Language_name.
    cbb_language->setCurrentIndex(-1);
    for (int i = 0; i < cbb_language->count(); ++i) {
        if (cbb_language->itemText(i).compare(language, Qt::CaseInsensitive) == 0) {
            cbb_language->setCurrentIndex(i);
            break;
        }
    }
}

void Tfrm_sys::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres the dialog on the usable area of the screen it is on, after the base class has shown
    // it.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The hot key editor gets focus so a new key can be pressed straight away.
    hk1->setFocus();
}

void Tfrm_sys::btn_btnFontClick()
{
    // The font dialog opens on the button's configured font. When it yields no choice, nothing
    // changes.
    if (const auto chosen = Dialogs::current().font(this, m_main.buttonFont()))
        m_main.setButtonFont(*chosen);
}

void Tfrm_sys::btn_MemoFontClick()
{
    if (const auto chosen = Dialogs::current().font(this, m_main.memoFont()))
        m_main.setMemoFont(*chosen);
}

void Tfrm_sys::btnokClick()
{
    // A write the file system refuses is said, and the dialog stays open.
    try {
        // The warning below uses the error's own message under the program title, and returning
        // there keeps the dialog open.
        store();
    } catch (const IniWriteError &e) {
        Dialogs::current().message(this, e.message(), TfrmClient::applicationTitle(), Dialogs::Icon::Warning, Dialogs::Ok);
        return;
    }
    accept();
}

void Tfrm_sys::store()
{
    IniFile &ini = m_main.ClientIni;
    const HotKey key = hk1->hotKey();
    // A cleared hot key is written as an empty string, not as the text of a null key.
    ini.writeString(kUserData, QStringLiteral("Hotkey"), key.isNull() ? QString() : shortCutToText(key));
    // With no language selected, an empty name is stored.
    ini.writeString(kUserData, QStringLiteral("Language_name"), cbb_language->currentIndex() >= 0 ? cbb_language->currentText() : QString());
    // The button's own colour, not the black a prepare puts on it for one rush.
    const FontChoice button = m_main.buttonFont();
    ini.writeString(kUserData, QStringLiteral("Btn_FontName"), button.name);
    // The colour and point size are stored as integers beside the font name.
    ini.writeInteger(kUserData, QStringLiteral("Btn_FontColor"), button.color);
    ini.writeInteger(kUserData, QStringLiteral("Btn_FontSize"), button.pointSize);
    const FontChoice memo = m_main.memoFont();
    ini.writeString(kUserData, QStringLiteral("Memo_FontName"), memo.name);
    ini.writeInteger(kUserData, QStringLiteral("Memo_FontColor"), memo.color);
    ini.writeInteger(kUserData, QStringLiteral("Memo_FontSize"), memo.pointSize);
    // The styles the font dialog offers (bold, italic, underline, strike-out), kept as well.
    ini.writeString(kUserData, QStringLiteral("Btn_FontStyle"), FontStyleToText(button.style));
    // Both style sets go through FontStyleToText, so the button and message area styles share one
    // text form.
    ini.writeString(kUserData, QStringLiteral("Memo_FontStyle"), FontStyleToText(memo.style));
}
