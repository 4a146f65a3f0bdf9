#include "HostCore.h"

#include "Clock.h"
#include "Dialogs.h"
#include "EpollDispatcher.h"
#include "HandOver.h"
#include "ErrorReporting.h"
#include "Helpers.h"
#include "IniFile.h"
#include "RushIni.h"
#include "ThreadScheduling.h"
#include "WireClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

// The network thread asks to be scheduled before ordinary programs where the system lets it,
// and for a short time slice, so that it takes the processor as soon as a buzz wakes it. It works
// the same either way; what was not granted is said once in the program's life, however often
// the service is composed.
void sayOnce(std::once_flag &said, const char *what, int error)
{
    if (error != 0)
        std::call_once(said, [&] { std::fprintf(stderr, "rushhost: the network thread %s (%s)\n", what, std::strerror(error)); });
}

void raisePriority()
{
    const ThreadScheduling::Outcome outcome = ThreadScheduling::request(-10, ThreadScheduling::kShortSliceNs);
    static std::once_flag niceSaid, sliceSaid;
    sayOnce(niceSaid, "runs at normal priority", outcome.niceError);
    sayOnce(sliceSaid, "keeps the normal time slice", outcome.sliceError);
}

} // namespace

// What the service does to the window, carried to the window's thread. The mirror of the user
// table is updated on the way.
class HostCore::Relay final : public HostConsole
{
public:
    explicit Relay(HostCore &core) : m_core(core) {}

    void setServerStatusImage(int index) override
    {
        deliver([this, index] { m_core.m_console.setServerStatusImage(index); });
    }
    void setServerStatusCaption(const QString &caption) override
    {
        deliver([this, caption] { m_core.m_console.setServerStatusCaption(caption); });
    }
    void setRushStatusImage(int index) override
    {
        deliver([this, index] { m_core.m_console.setRushStatusImage(index); });
    }
    void setTitleText(const QString &text) override
    {
        deliver([this, text] { m_core.m_console.setTitleText(text); });
    }
    // Lights that change while the window has not yet taken the last ones join them, so that the
    // window reads the colours once for them all (all sixty of a reset come as one list). They
    // keep their order among themselves; a light may so reach the window before news the service
    // sent just before it, which says nothing of the lights.
    void showLight(int number, LightColour colour) override
    {
        if (!m_core.m_thread) {
            m_core.m_console.showLight(number, colour);
            return;
        }
        bool waiting = false;
        {
            const std::lock_guard<std::mutex> guard(m_lightsLock);
            waiting = !m_pendingLights.empty();
            m_pendingLights.push_back({number, colour});
        }
        if (!waiting)
            deliver([this] {
                std::vector<LightChange> lights;
                {
                    const std::lock_guard<std::mutex> guard(m_lightsLock);
                    lights.swap(m_pendingLights);
                }
                m_core.m_console.showLights(lights);
            });
    }
    void stopCountdown() override
    {
        deliver([this] { m_core.m_console.stopCountdown(); });
    }
    void playCue(int event) override
    {
        deliver([this, event] { m_core.m_console.playCue(event); });
    }
    // Only the newest rows matter: changes that come while the window has not yet taken the
    // last ones replace them, so that a cancel or a burst costs the window one update.
    void usersChanged(const QList<UserRow> &rows) override
    {
        if (!m_core.m_thread) {
            apply(rows);
            return;
        }
        // The window's thread gets rows of its own: the service changes its table in place, and
        // an implicitly shared copy of it is not safe to read on another thread.
        QList<UserRow> own(rows.cbegin(), rows.cend());
        bool waiting = false;
        {
            const std::lock_guard<std::mutex> guard(m_usersLock);
            waiting = m_newestUsers.has_value();
            m_newestUsers = std::move(own);
        }
        if (!waiting)
            deliver([this] {
                std::optional<QList<UserRow>> rows;
                {
                    const std::lock_guard<std::mutex> guard(m_usersLock);
                    rows.swap(m_newestUsers);
                }
                if (rows)
                    apply(*rows);
            });
    }
    void rushRecorded(const RushRecordEvent &event) override
    {
        deliver([this, event] { m_core.m_console.rushRecorded(event); });
    }
    void showAnswerClock(int seat, int seconds, const QString &text) override
    {
        deliver([this, seat, seconds, text] { m_core.m_console.showAnswerClock(seat, seconds, text); });
    }
    void scoreChanged(const QString &scorer, int total) override
    {
        deliver([this, scorer, total] { m_core.m_console.scoreChanged(scorer, total); });
    }
    void scoresCleared() override
    {
        deliver([this] { m_core.m_console.scoresCleared(); });
    }
    QWidget *dialogParent() override { return nullptr; } // the service shows none

private:
    template <typename F>
    void deliver(F f)
    {
        if (m_core.m_thread)
            m_core.m_toWindow->push(std::move(f));
        else
            f();
    }

    void apply(const QList<UserRow> &rows)
    {
        m_core.users.replaceRows(rows);
        m_core.m_console.usersChanged(rows);
    }

    HostCore &m_core;
    std::mutex m_usersLock;
    std::optional<QList<UserRow>> m_newestUsers;
    std::mutex m_lightsLock;
    std::vector<LightChange> m_pendingLights;
};

HostCore::HostCore(IniFile &ini, HostConsole &console, Clock &clock, quint16 port, QTimer &countdown,
                   Threading threading)
    : settings(ini), rush(ini, *this, console, countdown), m_ini(ini), m_console(console), m_clock(clock),
      m_port(port), m_localAddress(GetLocalIP)
{
    m_relay = std::make_unique<Relay>(*this);
    m_referee = std::make_unique<RushReferee>(settings);
    m_service = std::make_unique<TServerDM>(*m_referee, *m_relay, m_clock);
    m_referee->setSink([service = m_service.get()](const RushOutcome &outcome) { service->carryOut(outcome); });
    m_referee->setRecordSink([relay = m_relay.get()](const RushRecordEvent &event) { relay->rushRecorded(event); });

    if (threading == Threading::Own) {
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("network"));
        m_thread->setEventDispatcher(new EpollDispatcher);
        m_toWindow = std::make_unique<HandOver>();
        m_toNetwork = std::make_unique<HandOver>();
        m_toNetwork->moveToThread(m_thread);
        m_service->moveToThread(m_thread);
        m_service->ServerSocket.moveToThread(m_thread);
        m_service->Web.moveToThread(m_thread);
        m_service->UserDataSet.moveToThread(m_thread);
        connect(m_thread, &QThread::started, m_thread, [] { raisePriority(); }, Qt::DirectConnection);
        m_thread->start();
    }

    // A change of the settings file reaches the snapshot without waiting for the next command.
    // The folder is watched too: a save that replaces the file ends the watch on the old one.
    m_watcher = new QFileSystemWatcher(this);
    const QFileInfo file(ini.path());
    m_watcher->addPath(file.absolutePath());
    if (file.exists())
        m_watcher->addPath(file.absoluteFilePath());
    const auto changed = [this, file] {
        if (file.exists() && !m_watcher->files().contains(file.absoluteFilePath()))
            m_watcher->addPath(file.absoluteFilePath());
        settings.refresh();
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);

    // The contest clocks are the referee's; this only tells it the time while one is set.
    m_contestClock = new QTimer(this);
    m_contestClock->setInterval(100);
    m_contestClock->setTimerType(Qt::PreciseTimer);
    connect(m_contestClock, &QTimer::timeout, this, [this] {
        const ContestRules rules = settings.contest();
        if (rules.buzzWindowSeconds > 0 || rules.answerSeconds > 0)
            contestTick();
    });
    m_contestClock->start();
}

HostCore::~HostCore()
{
    // The service and everything it made go on the thread they live on.
    runOnNetworkThread([this] {
        m_referee->setSink(nullptr);
        m_referee->setRecordSink(nullptr);
        m_service.reset();
    });
    if (m_thread) {
        // Not deleted inside its own call: the thread deletes it as it ends.
        runOnNetworkThread([this] { m_toNetwork.release()->deleteLater(); });
        m_thread->quit();
        m_thread->wait();
    }
}

void HostCore::post(std::function<void()> f)
{
    if (m_thread)
        m_toNetwork->push(std::move(f));
    else
        f();
}

void HostCore::runOnNetworkThread(const std::function<void()> &f)
{
    if (!m_thread || QThread::currentThread() == m_thread)
        f();
    else
        m_toNetwork->pushAndWait(f);
}

int HostCore::contestants() const
{
    int n = 0;
    for (const UserRow &row : users.rows())
        n += row.Username.isEmpty() ? 0 : 1;
    return n;
}

void HostCore::prepare()
{
    settings.refresh();
    post([this] { m_referee->prepare(); });
}

void HostCore::countdown(int secondsLeft)
{
    settings.refresh();
    post([this, secondsLeft] { m_referee->countdown(secondsLeft); });
}

void HostCore::start(bool fromCountdown)
{
    settings.refresh();
    post([this, fromCountdown] {
        if (fromCountdown && m_referee->state() != RushStateCode::Prepared)
            return;
        m_referee->start(m_clock.counter(), m_clock.frequency());
    });
}

void HostCore::cancel()
{
    settings.refresh();
    post([this] { m_referee->cancel(); });
}

void HostCore::resetLights()
{
    post([this] { m_referee->resetLights(); });
}

void HostCore::judge(bool correct)
{
    settings.refresh();
    post([this, correct] { m_referee->judge(correct, m_clock.counter()); });
}

void HostCore::setScores(const QMap<QString, int> &scores)
{
    post([this, scores] { m_referee->setScores(scores); });
}

void HostCore::clearScores()
{
    post([this] { m_referee->clearScores(); });
}

void HostCore::contestTick()
{
    post([this] { m_referee->tick(m_clock.counter()); });
}

void HostCore::allSeatsFreed()
{
    post([this] { m_referee->allSeatsFreed(); });
}

QString HostCore::webAddress() const
{
    if (m_webPortOpen == 0)
        return QString();
    return QStringLiteral("http://%1:%2/").arg(m_webHost).arg(m_webPortOpen);
}

void HostCore::publishScreen(const QByteArray &json)
{
    post([this, json] { m_service->Web.setScreen(json); });
}

void HostCore::publishRecord(const QByteArray &json)
{
    post([this, json] { m_service->Web.setRecord(json); });
}

void HostCore::takeNewsNow()
{
    // What the service told the window while the caller waited for it is on the window before
    // the caller goes on.
    if (m_toWindow)
        m_toWindow->drain();
}

QString HostCore::localAddress() const
{
    QString address;
    return m_localAddress && m_localAddress(address) ? address : QString();
}

void HostCore::ToggleService()
{
    const bool wasActive = m_active;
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
        runOnNetworkThread([this] { m_service->stopService(); });
        takeNewsNow();
        m_active = false;
        m_webPortOpen = 0;
        users.clear();
        return;
    }
    bool listening = false;
    quint16 port = 0;
    std::optional<quint16> webPort = m_webPort;
    if (!m_webPortSet) {
        const quint16 configured = WebGate::portFromEnvironment(RushIni::read(m_ini, RushIni::WebPort));
        webPort = configured > 0 ? std::optional<quint16>(configured) : std::nullopt;
    }
    runOnNetworkThread([&] {
        listening = m_service->startService(bindAddress, m_port, webPort);
        port = m_service->serverPort();
        m_webPortOpen = m_service->webPort();
        m_webError = m_service->webError();
    });
    takeNewsNow();
    m_active = listening;
    m_serverPort = port;
    m_webHost = bindAddress == QHostAddress(QHostAddress::AnyIPv4) ? own : bindAddress.toString();
    if (m_webHost.isEmpty())
        m_webHost = QStringLiteral("127.0.0.1");
    if (!listening) {
        runGuarded([this, &own] {
            RushIni::write(m_ini, RushIni::AutoStart, false);
            RushIni::write(m_ini, RushIni::IpAddress, own);
        });
        Dialogs::current().message(m_console.dialogParent(), QStringLiteral("不能启动服务器，请检查您的IP地址是否正确!"),
                                   QStringLiteral("Warning"), Dialogs::Icon::Warning, Dialogs::Ok);
    }
}

