#include "LoadContestant.h"

#include "LoadSummary.h"
#include "RushMessages.h"

namespace {

constexpr qint64 kNsPerMs = 1'000'000;
constexpr int kPollMs = 50;
constexpr int kRetryPauseMs = 250;

QString msText(qint64 ns)
{
    return QString::number(static_cast<double>(ns) / kNsPerMs, 'f', 3);
}

} // namespace

LoadContestant::LoadContestant(const LoadSeat &seat, const QElapsedTimer &runClock, QObject *parent)
    : QObject(parent), m_seat(seat), m_clock(runClock)
{
    m_buzzTimer.setSingleShot(true);
    m_buzzTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_buzzTimer, &QTimer::timeout, this, &LoadContestant::buzz);
    m_attemptTimer.setInterval(kPollMs);
    connect(&m_attemptTimer, &QTimer::timeout, this, &LoadContestant::checkAttempt);
}

bool LoadContestant::open(const QString &host, quint16 port)
{
    if (m_state != State::Idle)
        return m_state == State::Connecting || m_state == State::LoggedIn;
    m_host = host;
    m_port = port;
    m_openedNs = now();
    m_state = State::Connecting;
    attempt();
    return m_state == State::Connecting;
}

void LoadContestant::attempt()
{
    if (m_client)
        m_client->disconnect(this);
    m_client = std::make_unique<WireClient>();
    m_client->setAddress(m_host);
    m_client->setPort(m_port);
    m_client->setUserName(userName());
    m_client->setApplicationName(QStringLiteral("rushload"));
    connect(m_client.get(), &WireClient::connected, this, [this] {
        m_attemptConnected = true;
        emit event(now(), QStringLiteral("connected, logging in"));
    });
    connect(m_client.get(), &WireClient::loginVerdict, this, &LoadContestant::onLoginVerdict);
    connect(m_client.get(), &WireClient::broadcast, this, &LoadContestant::onBroadcast);
    connect(m_client.get(), &WireClient::codedMessage, this, &LoadContestant::onCodedMessage);
    connect(m_client.get(), &WireClient::disconnected, this, &LoadContestant::onDisconnected);
    m_attemptNs = now();
    m_attemptConnected = false;
    if (!m_client->open()) {
        fail(State::Failed, m_client->errorString());
        return;
    }
    m_attemptTimer.start();
}

// Watches one connection attempt: the wire client raises nothing when a connection cannot be
// made, so its state is looked at until the host has answered the log-in.
void LoadContestant::checkAttempt()
{
    if (m_state != State::Connecting) {
        m_attemptTimer.stop();
        return;
    }
    if (!m_client->Active() && !m_client->errorString().isEmpty()) {
        attemptFailed(m_client->errorString());
        return;
    }
    if (now() - m_attemptNs > m_loginTimeoutMs * kNsPerMs) {
        attemptFailed(
            m_attemptConnected
                ? QStringLiteral("no log-in answer from the host within %1 ms").arg(m_loginTimeoutMs)
                : QStringLiteral("no connection within %1 ms").arg(m_loginTimeoutMs));
    }
}

void LoadContestant::attemptFailed(const QString &why)
{
    m_attemptTimer.stop();
    if (m_client) {
        m_client->disconnect(this);
        m_client->close();
    }
    if (!m_attemptConnected && now() - m_openedNs + kRetryPauseMs * kNsPerMs < m_retryWindowMs * kNsPerMs) {
        QTimer::singleShot(kRetryPauseMs, this, [this] {
            if (m_state == State::Connecting)
                attempt();
        });
        return;
    }
    fail(State::Failed, QStringLiteral("cannot log in at %1:%2: %3").arg(m_host).arg(m_port).arg(why));
}

void LoadContestant::fail(State state, const QString &why)
{
    m_attemptTimer.stop();
    m_buzzTimer.stop();
    m_state = state;
    m_failure = why;
    emit event(now(), why);
    emit failed(why);
}

void LoadContestant::close()
{
    m_attemptTimer.stop();
    m_buzzTimer.stop();
    const bool wasUp = m_state == State::LoggedIn || m_state == State::Connecting;
    if (m_client) {
        m_client->disconnect(this);
        m_client->close();
    }
    if (!wasUp)
        return;
    const bool loggedIn = m_state == State::LoggedIn;
    m_state = State::Closed;
    if (loggedIn) {
        interruptCurrent();
        emit event(now(), QStringLiteral("closed"));
        emit closed();
    } else {
        // The run ended first; the report lists it, so nothing is raised.
        m_state = State::Failed;
        m_failure = QStringLiteral("not yet logged in when the run ended");
    }
}

void LoadContestant::onLoginVerdict(bool accepted)
{
    if (m_state != State::Connecting)
        return;
    m_attemptTimer.stop();
    if (!accepted) {
        fail(State::Refused,
             QStringLiteral("log-in refused by the host (number %1 taken by another contestant, "
                            "or the user name is not accepted)")
                 .arg(m_seat.number));
        return;
    }
    m_state = State::LoggedIn;
    m_loggedInNs = now();
    emit event(m_loggedInNs, QStringLiteral("log-in accepted"));
    emit loggedIn();
}

void LoadContestant::onBroadcast(const QString &text)
{
    const qint64 at = now();
    emit event(at, QStringLiteral("broadcast ") + text);
    if (m_state != State::LoggedIn || text.isEmpty() || text[0] < u'0' || text[0] > u'9')
        return;
    const int code = text[0].unicode() - u'0';
    const QString payload = text.mid(2);
    switch (code) {
    case int(Rush::BroadcastCode::Start): {
        // Every start is a rush of its own, with one buzz.
        interruptCurrent();
        RushRecord record;
        record.startNs = at;
        m_rushes.append(record);
        const int index = static_cast<int>(m_rushes.size()) - 1;
        m_buzzTimer.start(m_drawMs ? std::max(0, m_drawMs()) : 0);
        emit rushStarted(index);
        return;
    }
    case int(Rush::BroadcastCode::Winner):
        if (!m_rushes.isEmpty() && m_rushes.last().winner.isEmpty())
            m_rushes.last().winner = payload;
        return;
    case int(Rush::BroadcastCode::Line): {
        const auto line = LoadStats::splitTimeLine(payload);
        if (!line || line->first != userName() || m_rushes.isEmpty())
            return;
        RushRecord &record = m_rushes.last();
        if (record.settled())
            return;
        record.hostText = line->second;
        emit rushSettled(static_cast<int>(m_rushes.size()) - 1);
        return;
    }
    case int(Rush::BroadcastCode::Prepare):
    case int(Rush::BroadcastCode::Cancel):
        // A pending buzz must not land in the next rush, where it would be a foul.
        m_buzzTimer.stop();
        interruptCurrent();
        return;
    default:
        return;
    }
}

void LoadContestant::onCodedMessage(qint32 msgId, const QString &text)
{
    emit event(now(), msgId == Rush::kFoulNoticeId ? QStringLiteral("coded 9 (foul notice)")
                                                   : QStringLiteral("coded %1 %2").arg(msgId).arg(text));
}

void LoadContestant::onDisconnected()
{
    m_attemptTimer.stop();
    m_buzzTimer.stop();
    if (m_state == State::Connecting) {
        // Up, then closed before any verdict: the host dropped the log-in, or sent what is not
        // the rush protocol.
        m_client->disconnect(this);
        const QString error = m_client->errorString();
        fail(State::Failed,
             QStringLiteral("cannot log in at %1:%2: the connection ended before the log-in answer%3")
                 .arg(m_host)
                 .arg(m_port)
                 .arg(error.isEmpty() ? QString() : QStringLiteral(" (") + error + u')'));
        return;
    }
    if (m_state == State::Refused) {
        emit event(now(), QStringLiteral("disconnected by the host"));
        return;
    }
    if (m_state != State::LoggedIn)
        return;
    m_state = State::Closed;
    interruptCurrent();
    emit event(now(), QStringLiteral("disconnected by the host"));
    emit closed();
}

void LoadContestant::buzz()
{
    if (m_state != State::LoggedIn || m_rushes.isEmpty() || m_rushes.last().buzzNs >= 0)
        return;
    RushRecord &record = m_rushes.last();
    record.buzzNs = now();
    m_client->sendCodedMessage(Rush::kBuzzBase + m_seat.number, userName());
    emit event(record.buzzNs, QStringLiteral("sent buzz %1 after %2 ms")
                                  .arg(Rush::kBuzzBase + m_seat.number)
                                  .arg(msText(record.buzzNs - record.startNs)));
    emit buzzed(static_cast<int>(m_rushes.size()) - 1);
}

void LoadContestant::interruptCurrent()
{
    if (m_rushes.isEmpty() || m_rushes.last().settled())
        return;
    m_rushes.last().interrupted = true;
    emit rushSettled(static_cast<int>(m_rushes.size()) - 1);
}
