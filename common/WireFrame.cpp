/*
 * Encodes the four frame kinds as a big-endian size, a kind byte and a body, with texts as
 * length-prefixed GB18030, and decodes them back. FrameDecoder buffers appended bytes, and next()
 * cuts one complete frame off the front. decodeBody then parses that frame's fields through a
 * bounds-checked Reader. Any framing or field error latches the decoder as failed and discards its
 * buffer, so later appends are ignored and next() reports only Error.
 */
#include "WireFrame.h"

#include "TextCodec.h"

#include <QtEndian>

namespace Wire {

namespace {

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void putText(QByteArray &out, const QString &text)
{
    // The length prefix counts encoded bytes, not characters.
    const QByteArray bytes = TextCodec::toGb18030(text);
    putU32(out, static_cast<quint32>(bytes.size()));
    out.append(bytes);
}

QByteArray frame(Rush::FrameKind kind, const QByteArray &body)
{
    QByteArray out;
    out.reserve(5 + body.size());
    // The size counts the kind byte plus the body: a 5-byte body gives size 6 and a 10-byte frame.
    putU32(out, static_cast<quint32>(body.size() + 1));
    out.append(static_cast<char>(kind));
    out.append(body);
    return out;
}

class Reader
{
public:
    // Starts at 1 to skip the kind byte; it keeps a reference to the body, which must outlive the
    // Reader.
    explicit Reader(const QByteArray &data) : m_data(data), m_pos(1) {}
    bool u8(quint8 *v)
    {
        // u8 and u32 check what remains before moving, and leave the position unchanged when they
        // fail.
        if (m_data.size() - m_pos < 1)
            return false;
        *v = static_cast<quint8>(m_data.at(m_pos++));
        return true;
    }
    bool u32(quint32 *v)
    {
        if (m_data.size() - m_pos < 4)
            return false;
        *v = qFromBigEndian<quint32>(m_data.constData() + m_pos);
        m_pos += 4;
        return true;
    }
    bool text(QString *v)
    {
        quint32 n = 0;
        // A declared length longer than what remains fails here instead of reading past the body.
        if (!u32(&n) || static_cast<qsizetype>(n) > m_data.size() - m_pos)
            return false;
        *v = TextCodec::fromGb18030(m_data.mid(m_pos, n));
        m_pos += n;
        return true;
    }
    // Callers require this, so trailing bytes make a body malformed.
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    const QByteArray &m_data;
    qsizetype m_pos;
};

} // namespace

QByteArray encodeLogin(const LoginInfo &login)
{
    QByteArray body;
    body.append(static_cast<char>(Rush::kProtocolVersion));
    putText(body, login.userName);
    putText(body, login.password);
    putText(body, login.applicationName);
    putText(body, login.applicationVersion);
    return frame(Rush::FrameKind::Login, body);
}

QByteArray encodeLoginReply(bool accepted)
{
    return frame(Rush::FrameKind::LoginReply, QByteArray(1, accepted ? 1 : 0));
}

QByteArray encodeCodedMessage(qint32 msgId, const QString &text)
{
    QByteArray body;
    putU32(body, static_cast<quint32>(msgId));
    putText(body, text);
    return frame(Rush::FrameKind::CodedMessage, body);
}

QByteArray encodeBroadcast(const QString &text)
{
    QByteArray body;
    putText(body, text);
    return frame(Rush::FrameKind::Broadcast, body);
}

bool FrameDecoder::decodeBody(const QByteArray &body, Frame *out, QString *error)
{
    Reader r(body);
    // Safe because next() passes only bodies of size 1 or more; direct callers must pass a
    // non-empty body.
    const auto kind = static_cast<quint8>(body.at(0));
    bool ok = false;
    switch (kind) {
    case quint8(Rush::FrameKind::Login): {
        quint8 version = 0;
        ok = r.u8(&version) && r.text(&out->login.userName) && r.text(&out->login.password) &&
             r.text(&out->login.applicationName) && r.text(&out->login.applicationVersion) && r.atEnd();
        // The version is judged only after the whole body parsed, so a malformed body is reported
        // as malformed.
        if (ok && version != Rush::kProtocolVersion) {
            *error = QStringLiteral("unsupported protocol version %1").arg(version);
            return false;
        }
        break;
    }
    case quint8(Rush::FrameKind::LoginReply): {
        quint8 verdict = 0;
        ok = r.u8(&verdict) && r.atEnd() && verdict <= 1;
        out->accepted = verdict == 1;
        break;
    }
    case quint8(Rush::FrameKind::CodedMessage): {
        quint32 id = 0;
        ok = r.u32(&id) && r.text(&out->text) && r.atEnd();
        // Reinterpreted as signed: 0xFFFFFFFF gives -1, matching the cast in encodeCodedMessage.
        out->msgId = static_cast<qint32>(id);
        break;
    }
    case quint8(Rush::FrameKind::Broadcast):
        ok = r.text(&out->text) && r.atEnd();
        break;
    default:
        *error = QStringLiteral("unknown frame kind %1").arg(kind);
        return false;
    }
    if (!ok) {
        *error = QStringLiteral("malformed body of frame kind %1").arg(kind);
        return false;
    }
    out->kind = static_cast<Rush::FrameKind>(kind);
    return true;
}

void FrameDecoder::append(const char *data, qsizetype size)
{
    if (m_failed || size <= 0)
        return;
    // What was taken already goes before the buffer grows again.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data, size);
}

FrameDecoder::Result FrameDecoder::next(Frame *frame)
{
    if (m_failed)
        return Result::Error;
    const qsizetype available = m_buffer.size() - m_pos;
    if (available < 4)
        return Result::NeedMore;
    const quint32 size = qFromBigEndian<quint32>(m_buffer.constData() + m_pos);
    // Zero would leave no kind byte; over the limit, the stream cannot be trusted to realign.
    if (size < 1 || size > Rush::kMaxFrameSize) {
        m_failed = true;
        m_error = QStringLiteral("frame size %1 out of range").arg(size);
        m_buffer.clear();
        m_pos = 0;
        return Result::Error;
    }
    // The position stays put, so the header is read again once more bytes arrive.
    if (available < 4 + static_cast<qsizetype>(size))
        return Result::NeedMore;
    // With 10 bytes available and size 6, all 10 are taken, and the buffer empties because the
    // position reaches its end.
    const QByteArray body = m_buffer.mid(m_pos + 4, size);
    m_pos += 4 + static_cast<qsizetype>(size);
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    *frame = Frame();
    if (!decodeBody(body, frame, &m_error)) {
        m_failed = true;
        m_buffer.clear();
        m_pos = 0;
        return Result::Error;
    }
    return Result::Frame;
}

} // namespace Wire
