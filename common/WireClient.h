#pragma once

#include "WireFrame.h"

#include <QObject>
#include <QString>

class QTcpSocket;

// The contestant program's end of the wire: one connection to the host, which logs in by
// itself once it is up. Non-blocking, on the GUI thread.
class WireClient : public QObject
{
    Q_OBJECT
public:
    explicit WireClient(QObject *parent = nullptr);
    ~WireClient() override;

    void setUserName(const QString &userName) { m_userName = userName; }
    QString userName() const { return m_userName; }
    void setAddress(const QString &address) { m_address = address; }
    QString address() const { return m_address; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // The application name sent with the log-in; the program's file name by default.
    void setApplicationName(const QString &name) { m_applicationName = name; }

    // Starts a non-blocking attempt; an attempt under way is abandoned first. An empty or
    // non-numeric address fails at once: false, with errorString() saying why.
    bool open();
    // Closes the connection; disconnected() is raised before this returns when it was up.
    void close();

    // True from connected() until disconnected().
    bool Active() const { return m_active; }
    bool loggedIn() const { return m_loggedIn; }
    QString errorString() const { return m_error; }

    void sendCodedMessage(qint32 msgId, const QString &text);

    // Four decimal numbers 0 to 255 separated by dots.
    static bool isDottedIPv4(const QString &text);

signals:
    void connected();
    void loginVerdict(bool accepted);
    void broadcast(const QString &text);
    void codedMessage(qint32 msgId, const QString &text);
    void disconnected();

private:
    class SocketScope;
    void onConnected();
    void onReadyRead();
    void handleFrame(const Wire::Frame &frame);
    void scheduleSlice();
    void finish();
    void releaseRetired();

    // Frames are handled in slices of at most this long; the rest waits for the next turn of
    // the event loop, so that a host sending without pause cannot keep the window from its
    // input.
    static constexpr qint64 kSliceNs = 2'000'000;
    static constexpr qint64 kReadChunk = 16384;

    QTcpSocket *m_socket = nullptr;
    // Sockets closed while their own read handling was under way (a handler may run a modal
    // dialog); deleted once that handling is over.
    QList<QTcpSocket *> m_retired;
    int m_readDepth = 0;
    // What was read from the socket and not yet handled.
    Wire::FrameDecoder m_decoder;
    bool m_sliceScheduled = false;
    QString m_userName;
    QString m_address;
    QString m_applicationName;
    QString m_error;
    quint16 m_port;
    bool m_active = false;
    bool m_loggedIn = false;
    bool m_verdictSeen = false; // the host has answered the log-in
};
