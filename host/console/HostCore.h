#pragma once

#include "HostConsole.h"
#include "RushControl.h"
#include "RushReferee.h"
#include "SettingsSnapshot.h"
#include "TServerDM.h"
#include "UserTable.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class HandOver;
class IniFile;
class QFileSystemWatcher;
class QThread;
class QTimer;

// The host without its window, composed once for the main window, the benchmark host and the
// test host.
//
// The network service and the referee run on the network thread (Threading::Own): a buzz is
// read, judged and announced there, and no file read, repaint or widget stands in its way. The
// window's side (this object, the rush control with its countdown and message boxes, the mirror
// of the user table) stays on the thread that made the core, and talks to the network thread
// only through queued calls: commands one way, what the referee decided and how the user table
// looks the other way. With Threading::Inline everything runs on the caller's thread, in the
// same order, for tests that drive the referee directly.
//
// The service is not started.
class HostCore : public QObject
{
    Q_OBJECT
public:
    enum class Threading { Inline, Own };
    using LocalAddressLookup = std::function<bool(QString &address)>;

    // port: 9009 for users (RUSH_PORT overrides it); tests pass 0 for an ephemeral port.
    HostCore(IniFile &ini, HostConsole &console, Clock &clock, quint16 port, QTimer &countdown,
             Threading threading = Threading::Inline);
    ~HostCore() override;
    HostCore(const HostCore &) = delete;
    HostCore &operator=(const HostCore &) = delete;

    // Seam for tests: how this computer's IPv4 address is found.
    void setLocalAddressLookup(LocalAddressLookup lookup) { m_localAddress = std::move(lookup); }
    // The port the next start listens on.
    void setPort(quint16 port) { m_port = port; }
    // The web port the next start opens: none, or a port (0 for an ephemeral one). Without
    // this, RUSH_WEB_PORT or the WebPort setting decides at each start.
    void setWebPort(std::optional<quint16> port)
    {
        m_webPort = port;
        m_webPortSet = true;
    }

    // Starts the service when stopped, stops it (after confirmation while connections are
    // open) when running. A start that fails repairs the address in the settings and says so.
    void ToggleService();
    bool active() const { return m_active; }
    quint16 serverPort() const { return m_serverPort; }
    // The web port while it is open, else 0; why it did not open at the last start.
    quint16 webPort() const { return m_webPortOpen; }
    // The phone page's address while the web port is open ("http://192.168.1.5:9010/"), else
    // empty.
    QString webAddress() const;
    QString webError() const { return m_webError; }

    // What the stream screen shows now (a JSON object), and the session's rush record (a JSON
    // array) that the web port serves.
    void publishScreen(const QByteArray &json);
    void publishRecord(const QByteArray &json);
    // Open connections and seated contestants, as the mirror of the user table shows them.
    int connectionCount() const { return int(users.size()); }
    int contestants() const;

    // The quiz master's commands, carried out by the referee on the network thread. Each one
    // refreshes the settings snapshot first.
    void prepare();
    void countdown(int secondsLeft);
    // The start counter is read on the network thread, right before the start leaves. A start
    // at the end of the countdown goes ahead only while the rush is still prepared: a foul may
    // have stopped it while the window had not yet heard.
    void start(bool fromCountdown = false);
    void cancel();
    void resetLights();
    void allSeatsFreed();
    // The quiz master's judgement of the winner's answer (Y / N).
    void judge(bool correct);
    // Scores read back from the record, and every score cleared.
    void setScores(const QMap<QString, int> &scores);
    void clearScores();
    // One beat of the contest clocks (the buzz window, the answer clock); the core's own timer
    // gives one every 100 ms while a clock is set.
    void contestTick();

    // Re-reads the rush settings the referee asks.
    void refreshSettings() { settings.refresh(); }

    // Runs f on the network thread and waits until it has run (the benchmark host, tests).
    void runOnNetworkThread(const std::function<void()> &f);
    QThread *networkThread() const { return m_thread; }

    // The user table as the network thread last reported it; views bind to this.
    UserTable users;
    SettingsSnapshot settings;
    // On the network thread with Threading::Own: touch only through runOnNetworkThread.
    RushReferee &referee() const { return *m_referee; }
    TServerDM &service() const { return *m_service; }
    RushControl rush;

private:
    class Relay;
    void post(std::function<void()> f);
    void takeNewsNow();
    QString localAddress() const;

    IniFile &m_ini;
    HostConsole &m_console;
    Clock &m_clock;
    quint16 m_port;
    LocalAddressLookup m_localAddress;
    QThread *m_thread = nullptr;
    // Work for the network thread, and news for the window's thread (Threading::Own only).
    std::unique_ptr<HandOver> m_toNetwork;
    std::unique_ptr<HandOver> m_toWindow;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<RushReferee> m_referee;
    std::unique_ptr<TServerDM> m_service;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_contestClock = nullptr;
    bool m_active = false;
    quint16 m_serverPort = 0;
    std::optional<quint16> m_webPort;
    bool m_webPortSet = false;
    quint16 m_webPortOpen = 0;
    QString m_webHost; // the address phones reach the host at
    QString m_webError;
};
