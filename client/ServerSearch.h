#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpSocket;

// The search for hosts: a sweep of bare TCP connection probes over the local /24, one address
// every 50 ms over one probe socket. A completed connection is all that counts as a host.
class ServerSearch : public QObject
{
    Q_OBJECT
public:
    using LocalAddressLookup = std::function<bool(QString &address)>;

    static constexpr int kStepMs = 50;

    explicit ServerSearch(quint16 port, QObject *parent = nullptr);

    // Seam: how the local IPv4 address is found (tests inject 127.0.0.x).
    void setLocalAddressLookup(LocalAddressLookup lookup) { m_localAddress = std::move(lookup); }
    void setPort(quint16 port) { m_port = port; }
    // Seam for tests: a quicker pace than one probe every 50 ms.
    void setStepInterval(int ms) { Timer_port.setInterval(ms); }

    // Probes 127.0.0.1, then host numbers 1 to 254 behind the local address's prefix.
    // Returns false (and sweeps nothing) when the local address cannot be found.
    bool startStartupSearch();
    // Host numbers 201 to 254 only. Returns false when the local address cannot be found.
    bool startReSearch();
    bool isSweeping() const { return Timer_port.isActive(); }
    // Ends the sweep at once: the probe is closed, nothing more is probed, and finished() is
    // emitted as at the end of a complete sweep. Hosts already reported stay reported. Does
    // nothing when no sweep is running.
    void stop();

    QString SearchPrefix;
    int SearchCounter = 0;
    QTimer Timer_port;

    // The addresses a sweep probes, in order, for a prefix and a starting counter.
    static QStringList sweepAddresses(const QString &prefix, int startCounter);

signals:
    void probing(const QString &address);
    // As each address of a sweep is probed: tried counts from 1 up to total, the number of
    // addresses that sweep probes (255 at start-up with 127.0.0.1, 54 on a re-search).
    void progress(int tried, int total);
    void found(const QString &address);
    void finished();

private:
    void SearchStep();
    void openProbe(const QString &address);
    void closeProbe();
    bool takePrefix();
    void beginSweep(int startCounter, int total);
    void reportProgress();

    QTcpSocket *ClientSocket = nullptr;
    LocalAddressLookup m_localAddress;
    quint16 m_port;
    int m_tried = 0;
    int m_total = 0;
    // Counts sweeps begun and ended, so that a step whose signal handler stops or restarts
    // the search does nothing more for the sweep it belonged to.
    quint64 m_sweep = 0;
};
