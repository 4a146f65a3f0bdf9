#pragma once

#include "WireFrame.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A rogue host on 127.0.0.1: it accepts one contestant program, accepts its log-in, and from
// then on sends it broadcasts at a steady rate from a thread of its own, whatever the
// program's thread is doing. Broadcasts that fall behind (the program does not read) are sent
// as soon as the socket takes them again. Buzzes (coded messages) that come back are kept with
// the time they were read, on the steady clock.
class FloodingHost
{
public:
    struct Buzz
    {
        qint32 msgId = 0;
        QString text;
        std::int64_t arrivalNs = 0;
    };

    // message(i) is the text of broadcast number i, counted from 0; it is called on the
    // host's own thread.
    FloodingHost(int perSecond, std::function<QString(std::int64_t)> message)
        : m_perSecond(perSecond), m_message(std::move(message))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~FloodingHost()
    {
        stop();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FloodingHost(const FloodingHost &) = delete;
    FloodingHost &operator=(const FloodingHost &) = delete;

    quint16 port() const { return m_port; }
    // Stops sending and closes the connection.
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Sends no further broadcasts; those already due still go out, and the connection stays.
    // Stops the flood and returns once the flood thread has queued its last broadcast, so that
    // due() no longer grows.
    void holdFire()
    {
        m_firing = false;
        for (int i = 0; i < 5000 && !m_held && !m_finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool loggedIn() const { return m_loggedIn; }
    // Broadcasts handed to the kernel so far, and all the broadcasts due so far: once fire is
    // held and the two are equal, every broadcast has been sent.
    std::int64_t sent() const { return m_sent; }
    std::int64_t due() const { return m_queued; }
    // When the log-in was accepted and the flood began, on the steady clock (0 before).
    std::int64_t floodStartNs() const { return m_floodStart; }
    std::vector<Buzz> buzzes() const
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_buzzes;
    }
    std::size_t buzzCount() const
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_buzzes.size();
    }

    static std::int64_t nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    void run()
    {
        int socket = -1;
        while (!m_stopping && socket < 0) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                socket = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        }
        if (socket < 0) {
            m_finished = true;
            return;
        }
        const int one = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        Wire::FrameDecoder decoder;
        QByteArray out;   // frames not yet taken by the kernel
        qsizetype outPos = 0;
        std::vector<std::int64_t> frameEnds; // where each queued broadcast ends in the stream
        std::int64_t streamWritten = 0;
        std::int64_t streamQueued = 0;
        bool peerOpen = true;
        while (!m_stopping && peerOpen) {
            const std::int64_t now = nowNs();
            if (!m_firing)
                m_held = true;
            else if (m_loggedIn) {
                const std::int64_t owed = (now - m_floodStart) * m_perSecond / 1'000'000'000;
                // Never more than 64 KiB waiting here: the rest stays due until the socket drains.
                while (m_queued < owed && out.size() - outPos < 65536) {
                    const QByteArray frame = Wire::encodeBroadcast(m_message(m_queued));
                    out.append(frame);
                    streamQueued += frame.size();
                    frameEnds.push_back(streamQueued);
                    ++m_queued;
                }
            }
            if (outPos < out.size()) {
                const ssize_t n = ::send(socket, out.constData() + outPos, size_t(out.size() - outPos), MSG_NOSIGNAL);
                if (n > 0) {
                    outPos += n;
                    streamWritten += n;
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    break;
                }
                if (outPos == out.size()) {
                    out.clear();
                    outPos = 0;
                }
                std::int64_t whole = m_sent;
                while (std::size_t(whole - m_sentBase) < frameEnds.size() &&
                       frameEnds[std::size_t(whole - m_sentBase)] <= streamWritten)
                    ++whole;
                m_sent = whole;
                if (frameEnds.size() > 100000) {
                    frameEnds.erase(frameEnds.begin(), frameEnds.begin() + (whole - m_sentBase));
                    m_sentBase = whole;
                }
            }

            pollfd p{socket, short(POLLIN | (outPos < out.size() ? POLLOUT : 0)), 0};
            const timespec tick{0, 100'000};
            if (::ppoll(&p, 1, &tick, nullptr) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                peerOpen = false;
                break;
            }
            if (n < 0)
                continue;
            const std::int64_t arrival = nowNs();
            decoder.append(buffer, n);
            for (;;) {
                Wire::Frame frame;
                const auto result = decoder.next(&frame);
                if (result == Wire::FrameDecoder::Result::Error) {
                    peerOpen = false;
                    break;
                }
                if (result == Wire::FrameDecoder::Result::NeedMore)
                    break;
                if (frame.kind == Rush::FrameKind::Login && !m_loggedIn) {
                    const QByteArray reply = Wire::encodeLoginReply(true);
                    out.append(reply);
                    streamQueued += reply.size();
                    m_floodStart = nowNs();
                    m_loggedIn = true;
                } else if (frame.kind == Rush::FrameKind::CodedMessage) {
                    const std::lock_guard<std::mutex> guard(m_lock);
                    m_buzzes.push_back({frame.msgId, frame.text, arrival});
                }
            }
        }
        ::close(socket);
        m_finished = true;
    }

    int m_listener = -1;
    quint16 m_port = 0;
    const int m_perSecond;
    const std::function<QString(std::int64_t)> m_message;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_firing{true};
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_finished{false};
    std::atomic<std::int64_t> m_queued{0};
    std::atomic<std::int64_t> m_floodStart{0};
    std::atomic<std::int64_t> m_sent{0};
    std::int64_t m_sentBase = 0;
    mutable std::mutex m_lock;
    std::vector<Buzz> m_buzzes;
};
