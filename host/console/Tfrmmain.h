#pragma once

#include "HostConsole.h"
#include "HostCore.h"
#include "IniFile.h"
#include "LightWidget.h"
#include "PhotoFinish.h"
#include "Tfrm_stats.h"

#include <QDir>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class Clock;
class CuePlayer;
class GlyphPane;
class RushReferee;
class RushControl;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TitleLabel;
class Tfrm_set;
class QLabel;
class ResultsStrip;
class QJsonObject;
class JoinCode;
class ScoreBoard;
class AnswerClockPane;
class RushRecord;
class TfrmFlash;
class Tfrm_stats;

// The host's full-screen main window: title bar, the two status glyphs, the 60 contestant
// lights, the popup menu with its shortcuts, and the notification-area icon.
class Tfrmmain : public QWidget, public HostConsole
{
    Q_OBJECT
public:
    // workDir: the directory whose Rush.ini is used; iniPath: the settings file itself
    // (empty for workDir + "/Rush.ini").
    // clock: the counter reaction times are measured with (the steady clock when null).
    // threading: where the network service and the referee run (their own thread unless a test
    // needs to drive the referee itself).
    explicit Tfrmmain(const QString &workDir = QDir::currentPath(), const QString &iniPath = QString(),
                      QWidget *parent = nullptr, Clock *clock = nullptr,
                      HostCore::Threading threading = HostCore::Threading::Own);
    ~Tfrmmain() override;

    static constexpr int kTitlePanelHeight = 56;

    // Reloads the title text, title font and background colour, then lays out and recolours
    // the lights.
    void ApplyAppearance();
    // Applies the light settings and lays the lights out; ends with ResetLightColors.
    void ArrangeLights();
    // Colours every light by its seat state and clears the winner.
    void ResetLightColors();

    // Notification-area icon, then the network service.
    void InitServiceForm();

    // Double-click on ServerStatus: starts or stops the service; when it is stopped
    // afterwards, every seat is not connected and the lights show it.
    void ServerStatusDblClick();

    // The rules of the rush and their state; only for a window made with Threading::Inline.
    RushReferee &referee();
    const RushReferee &referee() const;

    // Menu commands of the "系统" submenu and the document and online items.
    void minimizeExecute();
    void aboutExecute();
    void helpExecute();
    void exitExecute();
    void welcomeExecute();
    void rulesExecute();
    void onlineExecute();
    // "导出": the session's rushes as CSV, to a file the quiz master names. "统计": the
    // contestants' figures over the session, in a window beside this one.
    void exportExecute();
    void statisticsExecute();
    Tfrm_stats *statistics() const { return m_statistics; }
    // Shows document 1 (welcome, key Welcome_1) or 2 (rules, Welcome_2) full screen.
    void nN1Click(int number);
    // The resolved path of the document being shown.
    QString WelcomeFile;

    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

    // The settings dialog "设置" as act_setExecute opens it, and what OK does: the dialog's
    // settings are written, then the appearance is applied again.
    std::unique_ptr<Tfrm_set> makeSettingsDialog();
    void settingsConfirmed(Tfrm_set &dialog);

    // The port the network service listens on: RUSH_PORT or 9009 unless set before
    // InitServiceForm (tests pass 0 for an ephemeral port).
    void setServicePort(quint16 port);

    // The network service as the window sees it, set by InitServiceForm.
    HostCore *ServerDM = nullptr;
    HostCore &core() const { return *m_core; }
    RushControl *rushControl() const { return m_rush; }

    // HostConsole
    void setServerStatusImage(int index) override;
    void setServerStatusCaption(const QString &caption) override;
    void setRushStatusImage(int index) override;
    void setTitleText(const QString &text) override;
    void showLight(int number, LightColour colour) override;
    void showLights(const std::vector<LightChange> &lights) override;
    void stopCountdown() override;
    void playCue(int event) override;
    void rushRecorded(const RushRecordEvent &event) override;
    void showAnswerClock(int seat, int seconds, const QString &text) override;
    void scoreChanged(const QString &scorer, int total) override;
    void scoresCleared() override;
    QWidget *dialogParent() override;

    // Components, named as the window's design names them.
    const QString WorkDir;
    IniFile RushIni;
    QWidget *Panel1 = nullptr;
    TitleLabel *Titlebar = nullptr;
    QWidget *pagecontrol = nullptr;
    GlyphPane *ServerStatus = nullptr;
    GlyphPane *RushStatus = nullptr;
    QTimer *Timer1 = nullptr;
    QMenu *pm1 = nullptr;
    QAction *act_start = nullptr;
    QAction *act_prepare = nullptr;
    QAction *Act_cancel = nullptr;
    QAction *act_set = nullptr;
    QAction *act_places = nullptr;
    // F7: the phones' join code, full screen over the lights.
    QAction *act_join = nullptr;
    JoinCode *Join = nullptr;
    // Judging the winner's answer: Y "正确", N "错误"; F8 "积分" the scoreboard, full screen
    // over the lights; "清零" clears the scores after confirmation.
    QAction *act_accept = nullptr;
    QAction *act_reject = nullptr;
    QAction *act_scores = nullptr;
    QAction *act_clearScores = nullptr;
    ScoreBoard *Scores = nullptr;
    AnswerClockPane *AnswerClock = nullptr;
    // The scores as the referee last reported them.
    const QMap<QString, int> &scores() const { return m_scores; }
    void clearScoresExecute();
    // The photo finish (F5), and the line that says the rush record cannot be written.
    ResultsStrip *Strip = nullptr;
    QLabel *RecordNotice = nullptr;
    RushRecord &record() const { return *m_record; }
    // What the stream screen shows: the lights, the title, the results strip, and the answer
    // clock and the scores when this window shows them.
    QJsonObject screenSnapshot() const;
    // Indexed by contestant number 1 to 60; entry 0 is unused.
    std::array<LightWidget *, 61> Lights{};

signals:
    // A document viewer is about to be shown modally (tests and tools watch it).
    void viewerOpened(TfrmFlash *viewer);

public slots:
    void act_startExecute();
    void act_prepareExecute();
    void Act_cancelExecute();
    void act_setExecute();
    void Timer1Timer();

protected:
    // Open connections of the network service; 0 while there is none.
    virtual int connectionCount() const;
    // Starts the service when it is stopped and stops it when it runs; returns whether it runs
    // afterwards. Without a service nothing runs.
    virtual bool toggleService();
    // Creates the network service and starts it.
    virtual void createService();

    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void buildComponents();
    void buildMenu();
    void bringToFront();
    void placeStrip();
    void endRecordedRush(const QString &outcome);
    void placeJoinCode();
    void placeScores();
    void placeAnswerClock();
    void recordRefused(const QString &why);
    // The stream screen follows the window: what changed is sent once things have settled.
    void screenChanged();
    void publishScreen();
    void publishRecord();

    QSystemTrayIcon *m_trayIcon = nullptr;
    Clock *m_clock = nullptr;
    RushControl *m_rush = nullptr;
    CuePlayer *m_cues = nullptr;
    quint16 m_servicePort;
    std::unique_ptr<HostCore> m_core;
    PhotoFinish m_finish;
    std::unique_ptr<RushRecord> m_record;
    bool m_recordFailed = false;
    QPointer<Tfrm_stats> m_statistics;
    QTimer *m_screenTimer = nullptr;
    QMap<QString, int> m_scores;
};
