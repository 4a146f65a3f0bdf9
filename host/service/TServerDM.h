#pragma once

#include "RushMessages.h"
#include "UserTable.h"
#include "WebGate.h"
#include "WireServer.h"

#include <QObject>

#include <array>
#include <functional>
#include <optional>

class Clock;
class HostConsole;
class RushReferee;
struct RushOutcome;

// The host's network service: the listening socket, the user and history tables, and the link
// between connections and the referee's seats. It hands log-ins, departures and buzzes to the
// referee and carries out what the referee decides: on the wire itself, on the window through
// HostConsole. It shows no dialog and reads no settings file; it lives on the network thread.
class TServerDM : public QObject
{
    Q_OBJECT
public:
    TServerDM(RushReferee &referee, HostConsole &console, Clock &clock, QObject *parent = nullptr);
    ~TServerDM() override;

    // Listens on address and port (0 for an ephemeral port); false when it cannot. The web
    // port, when given, opens beside it; a web port that cannot open leaves the service running
    // and says so in webError().
    bool startService(const QHostAddress &address, quint16 port, std::optional<quint16> webPort = std::nullopt);
    // Stops listening and drops every connection.
    void stopService();
    bool active() const { return ServerSocket.isListening(); }
    int connectionCount() const { return ServerSocket.connectionCount() + Web.connectionCount(); }
    quint16 serverPort() const { return ServerSocket.serverPort(); }
    // 0 while the web port is closed.
    quint16 webPort() const { return Web.isListening() ? Web.serverPort() : 0; }
    QString webError() const { return m_webError; }

    void broadcast(const QString &text);

    WireServer ServerSocket;
    // Phone contestants and the stream screen.
    WebGate Web;
    UserTable UserDataSet;
    HistoryTable UserHistoryDataSet;

    // Handlers of the server's events; public so that the rush logic can be driven in tests.
    // The seat a log-in takes, 0 to refuse it.
    int ServerSocketClientAuthenticate(const WireServer::Connection &connection, const Wire::LoginInfo &login);
    // arrivalNs: when the buzz reached this computer on the steady clock (0 when unknown).
    void ServerSocketCodedMessage(qintptr handle, qint32 msgId, const QString &text, qint64 arrivalNs = 0);

    // Carries out one of the referee's outcomes: on the wire, in the user table, on the window.
    void carryOut(const RushOutcome &outcome);

private:
    void announceWinner(const QString &text);
    void DataModuleCreate();
    void connectionAccepted(qintptr handle);
    void loginAccepted(qintptr handle);
    void connectionClosed(qintptr handle, const WireServer::Connection &info);
    void ServerSocketUserListchange();
    void ServerSocketClientDisconnect(int seat);
    qintptr handleOfSeat(int seat) const;
    // A contestant's connection on either port.
    const WireServer::Connection *connectionOf(qintptr handle) const;

    RushReferee &m_referee;
    HostConsole &m_console;
    Clock &m_clock;
    // The connection of each seat, -1 for none; entry 0 unused.
    std::array<qintptr, Rush::kMaxContestant + 1> m_seatHandles;
    // When each seat's copy of the last start was handed to the kernel, on the clock; 0 unknown.
    std::array<std::int64_t, Rush::kMaxContestant + 1> m_released{};
    // With RUSH_TRACE_DECISION set, each winner's announcement prints when its buzz arrived and
    // when the call that handed its first copy to the kernel returned (steady clock, ns), and
    // each buzz after the start prints its seat, when that seat's "0" was handed over and when
    // the buzz arrived (the clock's counter), for the benchmark.
    bool m_traceDecision = false;
    qint64 m_buzzArrivalNs = 0;
    QString m_webError;
};
