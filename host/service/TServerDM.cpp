#include "TServerDM.h"

#include "Clock.h"
#include "Dialogs.h"
#include "ElapsedTime.h"
#include "ErrorReporting.h"
#include "Helpers.h"
#include "HostConsole.h"
#include "RushIni.h"
#include "RushValues.h"
#include "TextCodec.h"
#include "TitleText.h"
#include "UserNameRule.h"
#include "WireClient.h"

namespace {

// The contestant number of a logged-in user name (0 when it has none).
int numberOf(const QString &userName)
{
    if (!userName.contains(u','))
        return 0;
    return Rush::parseContestantNumber(Rush::numberPart(userName));
}

QString resultOfRow(const UserTable &table, qintptr handle)
{
    const UserRow *row = table.findByHandle(handle);
    return row ? row->ApplicationName : QString();
}

} // namespace

int admittedNumber(const QString &userName, const QList<QString> &loggedIn)
{
    // A name that could not travel whole in every message about its contestant, or that
    // arrived mangled, is no contestant's name.
    if (userName.contains(QChar::ReplacementCharacter) || TextCodec::gbByteLength(userName) > kMaxUserNameBytes)
        return 0;
    // Nor is one that would change what everyone else sees.
    if (Rush::userNameFault(userName) != Rush::NameFault::None)
        return 0;
    const int number = numberOf(userName);
    if (number == 0)
        return 0;
    for (const QString &other : loggedIn) {
        if (numberOf(other) == number)
            return 0;
    }
    return number;
}

TServerDM::TServerDM(IniFile &ini, RushValues &values, HostConsole &console, Clock &clock, quint16 port,
                     QObject *parent)
    : QObject(parent), m_ini(ini), m_values(values), m_console(console), m_clock(clock), m_port(port),
      m_localAddress(GetLocalIP)
{
    DataModuleCreate();
}

TServerDM::~TServerDM()
{
    ServerSocket.disconnect(this);
    ServerSocket.stop();
}

void TServerDM::DataModuleCreate()
{
    HostConsole *console = &m_console;
    setProgramErrorHandler([console](const QString &message) {
        Dialogs::current().message(console->dialogParent(), message, QString(), Dialogs::Icon::None, Dialogs::Ok);
    });
    ServerSocket.setAdmission([this](const WireServer::Connection &c, const Wire::LoginInfo &login) {
        return ServerSocketClientAuthenticate(c, login);
    });
    connect(&ServerSocket, &WireServer::connectionAccepted, this, &TServerDM::connectionAccepted);
    connect(&ServerSocket, &WireServer::loginAccepted, this, &TServerDM::loginAccepted);
    connect(&ServerSocket, &WireServer::connectionClosed, this, &TServerDM::connectionClosed);
    connect(&ServerSocket, &WireServer::codedMessage, this, &TServerDM::ServerSocketCodedMessage);
}

QString TServerDM::localAddress() const
{
    QString address;
    return m_localAddress && m_localAddress(address) ? address : QString();
}

void TServerDM::ToggleService()
{
    const bool wasActive = active();
    QHostAddress bindAddress = QHostAddress::AnyIPv4;
    const QString own = wasActive ? QString() : localAddress();
    if (!wasActive) {
        const QString configured = RushIni::read(m_ini, RushIni::IpAddress, own).trimmed();
        // Only an address other than this computer's own binds to that one interface.
        if (configured != own && WireClient::isDottedIPv4(configured))
            bindAddress = QHostAddress(configured);
    } else if (connectionCount() > 0) {
        const auto answer = Dialogs::current().message(m_console.dialogParent(),
                                                       QStringLiteral("当前有用户连接，确定停止服务？"), QString(),
                                                       Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No);
        if (answer != Dialogs::Yes)
            return;
    }

    if (wasActive) {
        ServerSocket.stop();
    } else if (!ServerSocket.listen(bindAddress, m_port)) {
        runGuarded([this, &own] {
            RushIni::write(m_ini, RushIni::AutoStart, false);
            RushIni::write(m_ini, RushIni::IpAddress, own);
        });
        Dialogs::current().message(m_console.dialogParent(), QStringLiteral("不能启动服务器，请检查您的IP地址是否正确!"),
                                   QStringLiteral("Warning"), Dialogs::Icon::Warning, Dialogs::Ok);
    }

    if (active()) {
        m_console.setServerStatusImage(0);
        m_console.setServerStatusCaption(QString::number(UserDataSet.size()));
    } else {
        m_console.setServerStatusImage(1);
        ServerSocket.stop();
        UserDataSet.clear();
    }
}

bool TServerDM::ServerSocketClientAuthenticate(const WireServer::Connection &, const Wire::LoginInfo &login)
{
    QList<QString> loggedIn;
    for (const UserRow &row : UserDataSet.rows()) {
        if (!row.Username.isEmpty())
            loggedIn.append(row.Username);
    }
    return admittedNumber(login.userName, loggedIn) != 0;
}

void TServerDM::connectionAccepted(qintptr handle)
{
    const WireServer::Connection *c = ServerSocket.connection(handle);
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
    const WireServer::Connection *c = ServerSocket.connection(handle);
    if (!c)
        return;
    // The seat is taken once the admission has reached the contestant.
    const int number = numberOf(c->login.userName);
    m_console.setLightColor(number, RushIni::read(m_ini, RushIni::Color_Conn));
    m_values.setSeat(number, SeatState::Connected);
    // A new contestant starts with an empty result; the others keep theirs.
    UserDataSet.setLogin(handle, c->login.userName, c->login.applicationVersion);
    ServerSocketUserListchange();
}

void TServerDM::connectionClosed(qintptr handle, const WireServer::Connection &)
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
    ServerSocketClientDisconnect();
}

void TServerDM::ServerSocketUserListchange()
{
    m_console.setServerStatusCaption(QString::number(UserDataSet.size()));
}

void TServerDM::ServerSocketClientDisconnect()
{
    if (UserHistoryDataSet.size() == 0)
        return;
    const QString userName = UserHistoryDataSet.rows().last().Username;
    if (userName.isEmpty())
        return;
    const int number = numberOf(userName);
    if (number == 0)
        return;
    m_values.setSeat(number, SeatState::NotConnected);
    m_console.setLightColor(number, RushIni::read(m_ini, RushIni::Color_DisConn));
}

void TServerDM::ServerSocketCodedMessage(qintptr handle, qint32 msgId, const QString &, qint64 arrivalNs)
{
    // The reaction time is taken before any table, display or network work: from the moment
    // the buzz reached this computer where the clock can tell it.
    const std::int64_t now = m_clock.counterAt(arrivalNs);

    if (msgId < Rush::kFirstBuzzId || msgId > Rush::kLastBuzzId)
        return;
    // The buzz belongs to the connection that sent it, whatever its text claims.
    const WireServer::Connection *c = ServerSocket.connection(handle);
    if (!c || !c->loggedIn)
        return;
    const QString userName = c->login.userName;
    const int number = numberOf(userName);
    if (number == 0)
        return;
    int state = m_values.RushState;
    // A buzz that reached the host before the start, but waited for the event loop until after
    // it, was made before the release: it is judged by the state it arrived in.
    if (state == RushStateCode::Started && now < m_values.StartCounter)
        state = m_values.StateBeforeStart;
    switch (state) {
    case RushStateCode::Prepared:
        foulSteps(handle, number, userName);
        break;
    case RushStateCode::Started:
        startedSteps(now, handle, number, userName);
        break;
    default:
        break;
    }
}

void TServerDM::foulSteps(qintptr handle, int number, const QString &userName)
{
    const int illegalityType = RushIni::read(m_ini, RushIni::IllegalityType);
    if (illegalityType != 1 && illegalityType != 2)
        return;
    ServerSocket.sendCodedMessage(handle, Rush::kFoulNoticeId, QString());
    if (illegalityType == 2) {
        m_values.RushState = RushStateCode::StoppedByFoul;
        m_console.setRushStatusImage(RushStateCode::StoppedByFoul);
        m_console.stopCountdown();
        m_console.playCue(3);
        ServerSocket.broadcast(Rush::lineBroadcast(Rush::stoppingFoulLine(userName)));
        ServerSocket.flush(); // the room learns of the stop before the host paints
        // The title setting is read only where a title is set, never for a plain timed buzz.
        if (const auto title = foulTitle(RushIni::read(m_ini, RushIni::ShowStyle), userName))
            m_console.setTitleText(*title);
    }
    UserDataSet.setResult(handle, Rush::foulCell());
    m_values.setSeat(number, SeatState::Fouled);
    m_console.setLightColor(number, RushIni::read(m_ini, RushIni::Color_illegality));
}

void TServerDM::startedSteps(std::int64_t now, qintptr handle, int number, const QString &userName)
{
    if (m_values.WinnerName.isEmpty()) {
        m_values.WinnerName = userName;
        ServerSocket.broadcast(Rush::winnerBroadcast(userName));
        for (int k = Rush::kMinContestant; k <= Rush::kMaxContestant; ++k) {
            if (m_values.seat(k) == SeatState::Fouled) {
                ServerSocket.broadcast(Rush::lineBroadcast(Rush::announcedFoulLine(k)));
                m_values.setSeat(k, SeatState::Connected);
            }
        }
        ServerSocket.flush(); // the winner is known in the room before the host reads its settings
        if (const auto title = winnerTitle(RushIni::read(m_ini, RushIni::ShowStyle), userName, number))
            m_console.setTitleText(*title);
        m_console.playCue(5);
        m_console.setLightColor(number, RushIni::read(m_ini, RushIni::Color_Succ));
    }
    if (!UserDataSet.findByHandle(handle) || !resultOfRow(UserDataSet, handle).isEmpty())
        return;
    const QString elapsed = elapsedTimeText(now - m_values.StartCounter, m_values.CounterFrequency);
    UserDataSet.setResult(handle, elapsed);
    ServerSocket.broadcast(Rush::lineBroadcast(Rush::timeLine(userName, elapsed)));
    m_values.BuzzCount += 1;
    if (everyRowTimed()) {
        m_values.RushState = RushStateCode::Closed;
        m_console.setRushStatusImage(RushStateCode::Closed);
    }
}

bool TServerDM::everyRowTimed() const
{
    // Connections that have not logged in cannot buzz, so they do not hold the rush open.
    for (const UserRow &row : UserDataSet.rows()) {
        if (!row.Username.isEmpty() && (row.ApplicationName.isEmpty() || row.ApplicationName == Rush::foulCell()))
            return false;
    }
    return true;
}
