/*
 * Sweeps host numbers behind the local address's prefix, one per timer tick, opening a bare TCP
 * connection to the configured port at each and reporting every address that accepts. beginSweep
 * arms the timer and resets the counters; each SearchStep advances SearchCounter, announces the
 * address, opens the probe and reports progress, and past 254 ends the sweep. Only one probe
 * socket exists at a time: opening the next one closes the last, so a host must answer within one
 * step interval to be found. m_sweep changes whenever a sweep begins or ends, which lets a step
 * see that its probing() handler stopped or restarted the search.
 */
#include "ServerSearch.h"

#include "Helpers.h"

#include <QHostAddress>
#include <QTcpSocket>

ServerSearch::ServerSearch(quint16 port, QObject *parent)
    : QObject(parent), m_localAddress(GetLocalIP), m_port(port)
{
    Timer_port.setInterval(kStepMs);
    connect(&Timer_port, &QTimer::timeout, this, &ServerSearch::SearchStep);
}

QStringList ServerSearch::sweepAddresses(const QString &prefix, int startCounter)
{
    QStringList out;
    for (int n = startCounter + 1; n <= 254; ++n)
        out << prefix + QString::number(n);
    return out;
}

bool ServerSearch::takePrefix()
{
    QString address;
    // With no lookup set, or one that fails, SearchPrefix stays as it was and both searches return
    // false.
    if (!m_localAddress || !m_localAddress(address))
        return false;
    // The prefix is cut from the local address at its last dot; each step appends a host number to
    // it.
    SearchPrefix = LeftChars(address, LastCharPos(QStringLiteral("."), address));
    return true;
}

void ServerSearch::beginSweep(int startCounter, int total)
{
    // A new sweep number makes a step of the previous sweep whose probing() handler led here stop
    // before it probes.
    ++m_sweep;
    // SearchStep increments before probing, so the first address probed is startCounter + 1.
    SearchCounter = startCounter;
    m_tried = 0;
    m_total = total;
    Timer_port.start();
}

void ServerSearch::reportProgress()
{
    ++m_tried;
    emit progress(m_tried, m_total);
}

bool ServerSearch::startStartupSearch()
{
    // Loopback is probed directly, not through the timer; the first tick replaces this probe with
    // host 1, so a local host must answer within one step.
    openProbe(QStringLiteral("127.0.0.1"));
    SearchCounter = 0;
    if (!takePrefix())
        return false;
    // 127.0.0.1 is the first address tried, ahead of the 254 of the local network.
    beginSweep(0, 1 + 254);
    // Counts loopback as address 1 of 255.
    reportProgress();
    return true;
}

bool ServerSearch::startReSearch()
{
    SearchCounter = 200;
    if (!takePrefix())
        return false;
    beginSweep(200, 254 - 200);
    return true;
}

void ServerSearch::stop()
{
    // An idle search emits no finished(), so the end-of-search handling runs once per sweep.
    if (!Timer_port.isActive())
        return;
    ++m_sweep;
    Timer_port.stop();
    closeProbe();
    emit finished();
}

void ServerSearch::SearchStep()
{
    SearchCounter += 1;
    if (SearchCounter <= 254) {
        const QString address = SearchPrefix + QString::number(SearchCounter);
        const quint64 sweep = m_sweep;
        emit probing(address);
        if (sweep != m_sweep)
            return; // stopped or restarted from the handler
        openProbe(address);
        reportProgress();
        return;
    }
    // Past 254 the sweep ends exactly as stop() ends it.
    ++m_sweep;
    Timer_port.stop();
    closeProbe();
    emit finished();
}

void ServerSearch::closeProbe()
{
    if (!ClientSocket)
        return;
    // Signals are cut before the abort so that nothing the abort emits reaches this object;
    // deleteLater keeps the socket alive while one of its own signals is still being handled.
    ClientSocket->disconnect(this);
    ClientSocket->abort();
    ClientSocket->deleteLater();
    ClientSocket = nullptr;
}

void ServerSearch::openProbe(const QString &address)
{
    closeProbe();
    QHostAddress host;
    if (!host.setAddress(address))
        return; // a prefix that gives no address probes nothing
    ClientSocket = new QTcpSocket(this);
    QTcpSocket *socket = ClientSocket;
    // The lambdas capture the socket itself, so a signal from a socket already replaced is told
    // apart from the current probe by comparing it with ClientSocket.
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        // The peer address is read before closeProbe aborts the socket and hands it to
        // deleteLater.
        const QString peer = socket->peerAddress().toString();
        // The probe carries no data: close it at once so the host sees a short connection.
        if (socket == ClientSocket)
            closeProbe();
        emit found(peer);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == ClientSocket)
            closeProbe();
    });
    socket->connectToHost(host, m_port);
}
