#pragma once

#include "Dialogs.h"
#include "DisplayReaction.h"
#include "IniFile.h"
#include "ShortcutText.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

class GlobalHotKey;
class QProgressBar;
class ServerSearch;
class WireClient;

// The contestant program's window: settings and connection on the left, one huge buzz button,
// and the message area that follows every event of the rush.
class TfrmClient : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString iniPath;        // client.ini to use; empty: the program's own (see clientIniPath)
        quint16 port = 0;       // host port; 0: RUSH_PORT or 9009
        bool askToSearch = true; // ask about a search when no host is stored
        std::function<bool(QString &)> localAddress; // seam for the search; empty: GetLocalIP
    };

    explicit TfrmClient(const Options &options, QWidget *parent = nullptr);
    ~TfrmClient() override;

    // client.ini beside the executable whenever that folder can be written, else in the
    // per-user configuration folder (started from the one beside the program).
    static QString clientIniPath();

    static QString applicationTitle() { return QStringLiteral("Ventrel网络抢答器客户端"); }

    // Controls, named as the contestant program has always named them.
    QFrame *pnl1 = nullptr;
    QLabel *lbl_no = nullptr;
    QComboBox *cbb_id = nullptr;
    QLabel *lbl_user = nullptr;
    QLineEdit *UserName = nullptr;
    QLabel *lbl_server = nullptr;
    QComboBox *server = nullptr;
    QPushButton *btnConnect = nullptr;
    QPushButton *btn_set = nullptr;
    QProgressBar *searchProgress = nullptr;
    QPushButton *searchStop = nullptr;
    QLabel *pnl2 = nullptr;
    QFrame *pnl_qiang = nullptr;
    QPushButton *btn_go = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QAction *act1 = nullptr;
    QTimer tmr1;

    WireClient *AstaClient = nullptr;
    ServerSearch *search = nullptr;
    IniFile ClientIni;

    HotKey HotKeyShortCut;
    bool hotKeyRegistered() const;

    // The fonts of the buzz button and of the message area as configured (the button's colour
    // is its own, not the black a prepare gives it for one rush). Setting one shows it at once.
    FontChoice buttonFont() const { return m_buttonFont; }
    void setButtonFont(const FontChoice &font);
    FontChoice memoFont() const { return m_memoFont; }
    void setMemoFont(const FontChoice &font);

    // A line of the program's own in the message area.
    void showNotice(const QString &line);

    // What the buzz button shows: whether a buzz counts now, and this contestant's part.
    enum class BuzzLook { Live, Waiting, Won, Fouled, Disconnected };
    BuzzLook buzzLook() const;

    void btn_goClick();
    void btnConnectClick();
    void btn_setClick();
    void pnl2Click();
    void lbl_serverDblClick();
    void tmr1Timer();
    void RegisterBuzzHotKey();
    void UnregisterBuzzHotKey();
    void startStartupSearch();

    // The display as the rush logic sees it.
    DisplayState displayState() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void LoadFonts();
    void layoutControls();
    void FormClose();
    void AstaClientConnect();
    void AstaClientLoginParamsAttempt(bool verified);
    void AstaClientDisconnect();
    void AstaClientServerBroadcast(const QString &text);
    void AstaClientCodedMessage(int msgId, const QString &text);
    void applyDisplay(DisplayState &state, const DisplayEffects &effects);
    void applyButtonLook();
    void connectTo(const QString &address);
    void clearLines();
    void appendLine(const QString &line);
    void showSimpleMessage(const QString &text);
    void searchFinished();

    GlobalHotKey *m_hotKey = nullptr;
    FontChoice m_buttonFont;
    FontChoice m_memoFont;
    bool m_blackCaption = false; // a prepare made the caption black for this rush
    bool m_loggedIn = false;
    bool m_sized = false;
    QElapsedTimer m_lastSizeRepair;
    int m_connectAttempt = 0;
    // The lines of Memo1 as the rush logic sees them, kept beside the widget so that a message
    // never has to read the whole message area back.
    QStringList m_lines;
};
