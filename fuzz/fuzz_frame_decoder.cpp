// Wire::FrameDecoder over arbitrary bytes cut into arbitrary chunks.
//
// Input: byte 0 gives the number n (0..7) of chunk-size bytes that follow; the rest is the byte
// stream. The stream is fed in chunks of 1 + b bytes for the chunk-size bytes b in turn (255:
// all that is left); n = 0 feeds it in one piece.
//
// Invariants: the decoder takes bytes only as far as the current frame needs and never stalls
// (after NeedMore with bytes left it takes more); its buffer stays within one frame; an error is
// final; the frames and the outcome do not depend on the chunking; and every decoded frame,
// encoded again, decodes to the same content.

#include "FuzzSupport.h"

#include "WireFrame.h"

#include <QList>

namespace {

constexpr qsizetype kMaxWireFrame = 4 + qsizetype(Rush::kMaxFrameSize);

struct Outcome
{
    QList<Wire::Frame> frames;
    bool error = false;
    qsizetype buffered = 0;
};

bool sameContent(const Wire::Frame &a, const Wire::Frame &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Rush::FrameKind::Login:
        return a.login.userName == b.login.userName && a.login.password == b.login.password &&
               a.login.applicationName == b.login.applicationName &&
               a.login.applicationVersion == b.login.applicationVersion;
    case Rush::FrameKind::LoginReply:
        return a.accepted == b.accepted;
    case Rush::FrameKind::CodedMessage:
        return a.msgId == b.msgId && a.text == b.text;
    case Rush::FrameKind::Broadcast:
        return a.text == b.text;
    }
    return false;
}

Outcome decode(const QByteArray &stream, const QByteArray &chunkSizes)
{
    Wire::FrameDecoder decoder;
    Outcome out;
    qsizetype offset = 0;
    qsizetype chunkIndex = 0;
    while (offset < stream.size() && !out.error) {
        qsizetype chunk = stream.size() - offset;
        if (!chunkSizes.isEmpty()) {
            const auto b = static_cast<quint8>(chunkSizes.at(chunkIndex++ % chunkSizes.size()));
            if (b != 255)
                chunk = qMin(chunk, qsizetype(b) + 1);
        }
        const qsizetype before = decoder.buffered();
        decoder.append(stream.constData() + offset, chunk);
        FUZZ_CHECK(decoder.buffered() == before + chunk);
        for (;;) {
            Wire::Frame frame;
            const qsizetype held = decoder.buffered();
            const auto result = decoder.next(&frame);
            if (result == Wire::FrameDecoder::Result::Error) {
                FUZZ_CHECK(!decoder.errorString().isEmpty());
                out.error = true;
                break;
            }
            if (result == Wire::FrameDecoder::Result::NeedMore) {
                // No stall: what is held is less than one whole frame.
                FUZZ_CHECK(decoder.buffered() == held);
                FUZZ_CHECK(decoder.buffered() < kMaxWireFrame);
                break;
            }
            FUZZ_CHECK(decoder.buffered() < held); // a frame takes bytes
            out.frames.append(frame);
        }
        offset += chunk;
    }
    if (out.error) {
        // An error is final: nothing more is taken and nothing more comes out.
        decoder.append(stream.constData(), stream.size());
        FUZZ_CHECK(decoder.buffered() == 0);
        Wire::Frame frame;
        FUZZ_CHECK(decoder.next(&frame) == Wire::FrameDecoder::Result::Error);
    }
    out.buffered = decoder.buffered();
    return out;
}

QByteArray encode(const Wire::Frame &frame)
{
    switch (frame.kind) {
    case Rush::FrameKind::Login:
        return Wire::encodeLogin(frame.login);
    case Rush::FrameKind::LoginReply:
        return Wire::encodeLoginReply(frame.accepted);
    case Rush::FrameKind::CodedMessage:
        return Wire::encodeCodedMessage(frame.msgId, frame.text);
    case Rush::FrameKind::Broadcast:
        return Wire::encodeBroadcast(frame.text);
    }
    FUZZ_CHECK(false);
    return {};
}

void checkRoundTrip(const Wire::Frame &frame)
{
    const QByteArray encoded = encode(frame);
    const Outcome again = decode(encoded, {});
    if (encoded.size() > kMaxWireFrame) {
        // Texts that grew on re-encoding (undecodable bytes became U+FFFD) may no longer fit.
        FUZZ_CHECK(again.error && again.frames.isEmpty());
        return;
    }
    FUZZ_CHECK(!again.error);
    FUZZ_CHECK(again.frames.size() == 1);
    FUZZ_CHECK(again.buffered == 0);
    FUZZ_CHECK(sameContent(frame, again.frames.first()));
    // Encoding a decoded frame is stable from then on.
    FUZZ_CHECK(encode(again.frames.first()) == encoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = Fuzz::bytes(data, size);
    const qsizetype n = qMin<qsizetype>(static_cast<quint8>(input.at(0)) % 8, input.size() - 1);
    const QByteArray chunkSizes = input.mid(1, n);
    const QByteArray stream = input.mid(1 + n);

    const Outcome chunked = decode(stream, chunkSizes);
    const Outcome whole = decode(stream, {});
    FUZZ_CHECK(chunked.error == whole.error);
    FUZZ_CHECK(chunked.frames.size() == whole.frames.size());
    for (qsizetype i = 0; i < whole.frames.size(); ++i)
        FUZZ_CHECK(sameContent(chunked.frames.at(i), whole.frames.at(i)));
    if (!whole.error)
        FUZZ_CHECK(chunked.buffered == whole.buffered);

    for (const Wire::Frame &frame : whole.frames)
        checkRoundTrip(frame);
    return 0;
}
