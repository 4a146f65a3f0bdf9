#pragma once

#include "UserTable.h"
#include "WireServer.h"

#include <QObject>

#include <functional>

class Clock;
class HostConsole;
class IniFile;
struct RushValues;

// The host's network service: the listening socket, the user and history tables, admission of
// contestants and the arbitration of buzzes.
class TServerDM : public QObject
{
    Q_OBJECT
public:
    using LocalAddressLookup = std::function<bool(QString &address)>;

    // port: 9009 for users (RUSH_PORT overrides it); tests pass 0 for an ephemeral port.
    TServerDM(IniFile &ini, RushValues &values, HostConsole &console, Clock &clock, quint16 port,
              QObject *parent = nullptr);
    ~TServerDM() override;

    // Seam for tests: how this computer's IPv4 address is found.
    void setLocalAddressLookup(LocalAddressLookup lookup) { m_localAddress = std::move(lookup); }

    // Starts the service when stopped, stops it (after confirmation while connections are open)
    // when running.
    void ToggleService();
    bool active() const { return ServerSocket.isListening(); }
    int connectionCount() const { return ServerSocket.connectionCount(); }
    quint16 serverPort() const { return ServerSocket.serverPort(); }

    void broadcast(const QString &text) { ServerSocket.broadcast(text); }

    WireServer ServerSocket;
    UserTable UserDataSet;
    HistoryTable UserHistoryDataSet;

    // Handlers of the server's events; public so that the rush logic can be driven in tests.
    bool ServerSocketClientAuthenticate(const WireServer::Connection &connection, const Wire::LoginInfo &login);
    // arrivalNs: when the buzz reached this computer on the steady clock (0 when unknown).
    void ServerSocketCodedMessage(qintptr handle, qint32 msgId, const QString &text, qint64 arrivalNs = 0);

private:
    void DataModuleCreate();
    void connectionAccepted(qintptr handle);
    void loginAccepted(qintptr handle);
    void connectionClosed(qintptr handle, const WireServer::Connection &info);
    void ServerSocketUserListchange();
    void ServerSocketClientDisconnect();
    void foulSteps(qintptr handle, int number, const QString &userName);
    void startedSteps(std::int64_t now, qintptr handle, int number, const QString &userName);
    bool everyRowTimed() const;
    QString localAddress() const;

    IniFile &m_ini;
    RushValues &m_values;
    HostConsole &m_console;
    Clock &m_clock;
    quint16 m_port;
    LocalAddressLookup m_localAddress;
};

// The longest contestant user name admitted, in GB18030 bytes.
inline constexpr qsizetype kMaxUserNameBytes = 255;

// Admission of a contestant user name: its number (1 to 60) when it may log in, else 0.
// loggedIn holds the user names already logged in.
int admittedNumber(const QString &userName, const QList<QString> &loggedIn);
