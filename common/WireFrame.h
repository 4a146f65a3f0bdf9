#pragma once

#include "RushMessages.h"

#include <QByteArray>
#include <QString>

// Framing of the wire protocol, version 1. Big-endian throughout.
//   frame: u32 size (bytes after this field, 1..65536), u8 kind, body
//   text:  u32 n, then n bytes of GB18030
namespace Wire {

struct LoginInfo
{
    QString userName;
    QString password;
    QString applicationName;
    QString applicationVersion;
};

struct Frame
{
    Rush::FrameKind kind = Rush::FrameKind::Broadcast;
    LoginInfo login;      // Login
    bool accepted = false; // LoginReply
    qint32 msgId = 0;     // CodedMessage
    QString text;         // CodedMessage, Broadcast
};

QByteArray encodeLogin(const LoginInfo &login);
QByteArray encodeLoginReply(bool accepted);
QByteArray encodeCodedMessage(qint32 msgId, const QString &text);
QByteArray encodeBroadcast(const QString &text);

// Cuts a byte stream into frames. Holds at most one incomplete frame; anything that breaks the
// framing (size out of range, unknown kind, a body longer or shorter than its fields) is an
// error after which the connection must be closed.
class FrameDecoder
{
public:
    enum class Result { NeedMore, Frame, Error };

    // Takes bytes from data (advancing it) only as far as the current frame needs, so the
    // buffer never holds more than one frame.
    void feed(const char *&data, qsizetype &size);
    Result next(Frame *frame);
    QString errorString() const { return m_error; }
    qsizetype buffered() const { return m_buffer.size(); }

    // Decodes one complete frame body (kind byte included).
    static bool decodeBody(const QByteArray &body, Frame *frame, QString *error);

private:
    qsizetype wanted() const;

    QByteArray m_buffer;
    QString m_error;
    bool m_failed = false;
};

} // namespace Wire
