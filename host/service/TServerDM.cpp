#include "TServerDM.h"

#include "Clock.h"
#include "HostConsole.h"
#include "RushReferee.h"

#include <QRandomGenerator>

#include <cstdio>

TServerDM::TServerDM(RushReferee &referee, HostConsole &console, Clock &clock, QObject *parent)
    : QObject(parent), m_referee(referee), m_console(console), m_clock(clock)
{
    m_seatHandles.fill(-1);
    m_traceDecision = qEnvironmentVariableIsSet("RUSH_TRACE_DECISION");
    DataModuleCreate();
}

TServerDM::~TServerDM()
{
    ServerSocket.disconnect(this);
    Web.disconnect(this);
    ServerSocket.stop();
    Web.stop();
}

void TServerDM::DataModuleCreate()
{
    ServerSocket.setAdmission([this](const WireServer::Connection &c, const Wire::LoginInfo &login) {
        return ServerSocketClientAuthenticate(c, login);
    });
    connect(&ServerSocket, &WireServer::connectionAccepted, this, &TServerDM::connectionAccepted);
    connect(&ServerSocket, &WireServer::loginAccepted, this, &TServerDM::loginAccepted);
    connect(&ServerSocket, &WireServer::connectionClosed, this, &TServerDM::connectionClosed);
    connect(&ServerSocket, &WireServer::codedMessage, this, &TServerDM::ServerSocketCodedMessage);

    // Phone contestants take seats under the same admission and raise the same events.
    Web.setAdmission([this](const WireServer::Connection &c, const Wire::LoginInfo &login) {
        return ServerSocketClientAuthenticate(c, login);
    });
    // One limit for the connections of both ports.
    Web.setConnectionCap(WireServer::kDefaultMaxConnections, [this] { return ServerSocket.connectionCount(); });
    ServerSocket.setOtherConnections([this] { return Web.connectionCount(); });
    // And a rushpad buzz waits, briefly, for a phone's that reached the host before it.
    ServerSocket.setWaitingElsewhere([this] { return Web.oldestUnhandledNs(); });
    connect(&Web, &WebGate::connectionAccepted, this, &TServerDM::connectionAccepted);
    connect(&Web, &WebGate::loginAccepted, this, &TServerDM::loginAccepted);
    connect(&Web, &WebGate::connectionClosed, this, &TServerDM::connectionClosed);
    // A phone's buzz is judged after the rushpad buzzes that reached the host before it.
    connect(&Web, &WebGate::codedMessage, this,
            [this](qintptr handle, qint32 msgId, const QString &text, qint64 arrivalNs) {
                ServerSocket.handleArrivedBefore(arrivalNs);
                ServerSocketCodedMessage(handle, msgId, text, arrivalNs);
            });
}

const WireServer::Connection *TServerDM::connectionOf(qintptr handle) const
{
    const WireServer::Connection *c = ServerSocket.connection(handle);
    return c ? c : Web.connection(handle);
}

void TServerDM::broadcast(const QString &text)
{
    ServerSocket.broadcast(text);
    Web.broadcast(text);
}

// The winner's name leaves at once, each copy as it is written, even while other buzzes are being
// handled: its first copy does not wait for the other fifty-nine to be held.
void TServerDM::announceWinner(const QString &text)
{
    const qint64 firstCopyNs = ServerSocket.broadcastNow(text);
    Web.broadcast(text);
    if (m_traceDecision && m_buzzArrivalNs > 0 && firstCopyNs > 0)
        std::fprintf(stderr, "decision-trace %lld %lld\n", static_cast<long long>(m_buzzArrivalNs),
                     static_cast<long long>(firstCopyNs));
}

bool TServerDM::startService(const QHostAddress &address, quint16 port, std::optional<quint16> webPort)
{
    if (ServerSocket.isListening())
        return true;
    const bool listening = ServerSocket.listen(address, port);
    m_webError.clear();
    if (listening && webPort && !Web.listen(address, *webPort)) {
        m_webError = Web.errorString();
        std::fprintf(stderr, "rushhost: the web port %u does not open: %s\n", unsigned(*webPort), qPrintable(m_webError));
    }
    m_console.setServerStatusImage(listening ? 0 : 1);
    if (listening)
        m_console.setServerStatusCaption(QString::number(UserDataSet.size()));
    return listening;
}

void TServerDM::stopService()
{
    m_console.setServerStatusImage(1);
    ServerSocket.stop();
    Web.stop();
    UserDataSet.clear();
    // Connections dropped with the service leave no events; the main window frees the seats.
    m_seatHandles.fill(-1);
    m_released.fill(0);
    m_console.usersChanged(UserDataSet.rows());
}

int TServerDM::ServerSocketClientAuthenticate(const WireServer::Connection &, const Wire::LoginInfo &login)
{
    return m_referee.admit(login.userName);
}

void TServerDM::connectionAccepted(qintptr handle)
{
    const WireServer::Connection *c = connectionOf(handle);
    if (!c)
        return;
    UserRow row;
    row.IPAddress = c->peerAddress.toString() + u':' + QString::number(c->peerPort);
    row.ConnectedSince = c->acceptedAt;
    row.Handle = handle;
    UserDataSet.append(row);
    ServerSocketUserListchange();
}

void TServerDM::loginAccepted(qintptr handle)
{
    const WireServer::Connection *c = connectionOf(handle);
    if (!c)
        return;
    // The seat is taken once the admission has reached the contestant.
    if (RushReferee::valid(c->seat))
        m_seatHandles[std::size_t(c->seat)] = handle;
    m_referee.seatTaken(c->seat, c->login.userName);
    UserDataSet.setLogin(handle, c->login.userName, c->login.applicationVersion, c->seat);
    ServerSocketUserListchange();
}

void TServerDM::connectionClosed(qintptr handle, const WireServer::Connection &info)
{
    UserRow row;
    if (!UserDataSet.take(handle, &row))
        return;
    HistoryRow history;
    history.IPAddress = row.IPAddress;
    history.Username = row.Username;
    history.Connect = row.ConnectedSince;
    history.Disconnect = QDateTime::currentDateTime();
    history.ApplicationName = row.ApplicationName;
    history.Version = row.Version;
    UserHistoryDataSet.append(history);
    ServerSocketUserListchange();
    ServerSocketClientDisconnect(info.loggedIn() ? info.seat : 0);
}

void TServerDM::ServerSocketUserListchange()
{
    m_console.setServerStatusCaption(QString::number(UserDataSet.size()));
    m_console.usersChanged(UserDataSet.rows());
}

void TServerDM::ServerSocketClientDisconnect(int seat)
{
    // A connection that never logged in, or a refused one, held no seat.
    if (!RushReferee::valid(seat))
        return;
    m_seatHandles[std::size_t(seat)] = -1;
    m_released[std::size_t(seat)] = 0;
    m_referee.seatFreed(seat);
}

void TServerDM::ServerSocketCodedMessage(qintptr handle, qint32 msgId, const QString &, qint64 arrivalNs)
{
    // The reaction time is taken before any table, display or network work: from the moment
    // the buzz reached this computer where the clock can tell it.
    const std::int64_t now = m_clock.counterAt(arrivalNs);

    if (msgId < Rush::kFirstBuzzId || msgId > Rush::kLastBuzzId)
        return;
    // The buzz belongs to the seat of the connection that sent it, whatever its text claims.
    const WireServer::Connection *c = connectionOf(handle);
    if (!c || !c->loggedIn() || !RushReferee::valid(c->seat))
        return;
    m_buzzArrivalNs = arrivalNs;
    const std::int64_t released = m_released[std::size_t(c->seat)];
    m_referee.buzz(c->seat, now, released);
    if (m_traceDecision && released > 0)
        std::fprintf(stderr, "timing-trace %d %lld %lld\n", c->seat, static_cast<long long>(released),
                     static_cast<long long>(now));
}

qintptr TServerDM::handleOfSeat(int seat) const
{
    return RushReferee::valid(seat) ? m_seatHandles[std::size_t(seat)] : -1;
}

void TServerDM::carryOut(const RushOutcome &outcome)
{
    using Kind = RushOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Broadcast:
        if (Rush::isWinnerBroadcast(outcome.text))
            announceWinner(outcome.text);
        else
            broadcast(outcome.text);
        return;
    case Kind::Release: {
        // Each contestant is timed from the moment its own copy of the start was handed over.
        m_released.fill(0);
        const auto timeFrom = [this](const std::vector<WireServer::Handoff> &handoffs) {
            for (const WireServer::Handoff &h : handoffs) {
                const WireServer::Connection *c = connectionOf(h.handle);
                if (c && RushReferee::valid(c->seat) && h.steadyNs > 0)
                    m_released[std::size_t(c->seat)] = m_clock.counterAt(h.steadyNs);
            }
        };
        // Which kind of contestant gets the start first is drawn too, like the order within each.
        if (QRandomGenerator::global()->bounded(2) == 0) {
            timeFrom(ServerSocket.broadcastTimed(outcome.text));
            timeFrom(Web.broadcastTimed(outcome.text));
        } else {
            timeFrom(Web.broadcastTimed(outcome.text));
            timeFrom(ServerSocket.broadcastTimed(outcome.text));
        }
        return;
    }
    case Kind::FoulNotice:
        if (Web.connection(handleOfSeat(outcome.seat)))
            Web.sendCodedMessage(handleOfSeat(outcome.seat), Rush::kFoulNoticeId, QString());
        else
            ServerSocket.sendCodedMessage(handleOfSeat(outcome.seat), Rush::kFoulNoticeId, QString());
        return;
    case Kind::Announce:
        ServerSocket.flush();
        return;
    case Kind::Light:
        m_console.showLight(outcome.seat, LightColour(outcome.value));
        return;
    case Kind::Title:
        m_console.setTitleText(outcome.text);
        return;
    case Kind::Cue:
        m_console.playCue(outcome.value);
        return;
    case Kind::RushStatus:
        m_console.setRushStatusImage(outcome.value);
        return;
    case Kind::Result:
        UserDataSet.setResult(handleOfSeat(outcome.seat), outcome.text);
        m_console.usersChanged(UserDataSet.rows());
        return;
    case Kind::StopCountdown:
        m_console.stopCountdown();
        return;
    case Kind::AnswerClock:
        m_console.showAnswerClock(outcome.seat, outcome.value, outcome.text);
        return;
    case Kind::Score:
        m_console.scoreChanged(outcome.text, outcome.value);
        return;
    case Kind::ScoresCleared:
        m_console.scoresCleared();
        return;
    }
}
