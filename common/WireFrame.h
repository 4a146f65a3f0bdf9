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

// Cuts a byte stream into frames: append what was read, then take frames with next() until it
// needs more. Anything that breaks the framing (size out of range, unknown kind, a body longer
// or shorter than its fields) is an error after which the connection must be closed; the
// decoder then takes nothing more.
class FrameDecoder
{
public:
    enum class Result { NeedMore, Frame, Error };

    void append(const char *data, qsizetype size);
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    // The next complete frame of what was appended; NeedMore when only part of one is there.
    Result next(Frame *frame);
    QString errorString() const { return m_error; }
    // Bytes appended and not yet taken as frames. After NeedMore, at most one frame's worth.
    qsizetype buffered() const { return m_buffer.size() - m_pos; }

    // Decodes one complete frame body (kind byte included).
    static bool decodeBody(const QByteArray &body, Frame *frame, QString *error);

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0; // where the next frame starts in m_buffer
    QString m_error;
    bool m_failed = false;
};

} // namespace Wire
