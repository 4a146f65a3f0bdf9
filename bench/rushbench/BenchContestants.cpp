/*
 * Shared tools for the benchmark driver: percentiles in microseconds, parsing of the host's
 * "stall" and elapsed-time text, child processes spoken to line by line, and contestants on raw
 * loopback sockets. Each Contestant reads with kernel receive stamps, and ContestantRoom connects
 * them all and reads each one through its own QSocketNotifier. Frames are decoded into per-rush
 * timestamps on the Contestant. A "0" resets that state, takes the room's serial and calls
 * onStart, which the driver uses to schedule buzz(). buzz() notes the send time, and the kernel's
 * stamp of the buzz leaving is collected on the next read that finds nothing.
 */
#include "BenchContestants.h"

#include "LoadSummary.h"
#include "StampedReceive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtEndian>

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

double BenchStats::percentile(double p) const
{
    // The values stay in the order they were added. Each call sorts its own copy.
    QList<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return LoadStats::percentile(sorted, p);
}

QString benchFormatMs(double us)
{
    // Microseconds to milliseconds with three decimals: 1500 becomes "1.500 ms".
    return QString::number(us / 1000.0, 'f', 3) + QStringLiteral(" ms");
}

double benchParseStall(const QByteArray &line, BenchGaps *gaps)
{
    if (!line.startsWith("stall "))
        return -1;
    // The fields are "stall", the longest gap, then pairs of gap start and end. "stall 2500 100
    // 2600" adds the pair (100, 2600) and returns 2500.
    const QList<QByteArray> fields = line.split(' ');
    for (qsizetype i = 2; i + 1 < fields.size(); i += 2)
        gaps->emplace_back(fields[i].toLongLong(), fields[i + 1].toLongLong());
    return fields.value(1).toDouble();
}

double benchParseElapsed(const QString &text)
{
    // S'FFFF"
    const qsizetype q = text.indexOf(u'\'');
    if (q < 0)
        return -1;
    // The seconds become microseconds, and each of the four digits counts 100 us: 0'1234" gives
    // 123400 us, that is 123.4 ms.
    return text.left(q).toDouble() * 1e6 + text.mid(q + 1, 4).toDouble() * 100.0;
}

bool BenchChild::start(const QStringList &args, bool captureErrors, const QProcessEnvironment &environment,
                       const QString &program, const QString &workingDirectory)
{
    // With no program given, this same executable runs again, and the arguments choose its role.
    m_process.setProgram(program.isEmpty() ? QCoreApplication::applicationFilePath() : program);
    m_process.setArguments(args);
    m_process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        m_process.setWorkingDirectory(workingDirectory);
    m_process.setProcessChannelMode(captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    if (captureErrors) {
        // Kept as it comes, so that a chatty child never fills its pipe.
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_errors += m_process.readAllStandardError(); });
    }
    m_process.start();
    return m_process.waitForStarted(5000);
}

QByteArray BenchChild::readLine(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Polls in 50 ms steps until a whole line is waiting. It gives an empty line on timeout or
    // when the child has exited, and callers treat that as no answer.
    while (!m_process.canReadLine()) {
        if (t.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(50);
    }
    return m_process.readLine().trimmed();
}

void BenchChild::send(const QByteArray &line)
{
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(1000);
}

QList<QByteArray> BenchChild::errorLines()
{
    m_errors += m_process.readAllStandardError();
    // Only complete lines come back. A part line without its newline waits in m_errors for the
    // next call.
    const qsizetype end = m_errors.lastIndexOf('\n');
    if (end < 0)
        return {};
    QList<QByteArray> lines = m_errors.left(end).split('\n');
    m_errors.remove(0, end + 1);
    return lines;
}

void BenchChild::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // kill() is followed by a wait of up to 3 s. The destructor calls this too, so a child never
    // outlives its BenchChild.
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool Contestant::open(quint16 port)
{
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connect blocks, because the socket turns non-blocking only after it. A failure leaves fd
    // open, and the destructor closes it.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return false;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    enableSendStamps(fd);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    Wire::LoginInfo login;
    login.userName = name;
    login.applicationName = QStringLiteral("rushbench");
    login.applicationVersion = QStringLiteral("1.0");
    // The log-in is the first frame on the socket. Its reply sets answered and verdict in onFrame.
    return send(Wire::encodeLogin(login));
}

bool Contestant::send(const QByteArray &bytes) const
{
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. The send counts as
    // a success only when the whole frame went in one call.
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

void Contestant::buzz()
{
    // Stamped right before the call that hands the buzz to the kernel; the kernel's own stamp of
    // it leaving is asked for as well and taken when the socket is next read, off the path of
    // the buzzes that follow. The encoding is not part of anyone's wait.
    const QByteArray bytes = Wire::encodeCodedMessage(1000 + number, name);
    // Cleared so that no stamp from an earlier buzz is taken. readable() accepts a send stamp only
    // when it is no older than sentBuzz.
    leftBuzz = 0;
    sentBuzz = benchNow();
    sendStamped(fd, bytes.constData(), size_t(bytes.size()));
}

Contestant::~Contestant()
{
    // The notifier goes first so that it never watches a descriptor that is already closed.
    notifier.reset();
    if (fd >= 0)
        ::close(fd);
}

void ContestantRoom::readable(Contestant &c)
{
    char buffer[16384];
    for (;;) {
        qint64 arrival = 0;
        // Until this rush's "1:" is in, the frames are read one at a time: the kernel gives one
        // arrival stamp per read, that of the last segment read, so a contestant read late would
        // otherwise take the stamp of the lines that followed "1:".
        size_t want = sizeof buffer;
        // The 4-byte big-endian length is peeked so that the read stops at the end of the frame: a
        // length of 2 gives want = 6. This applies only before "1:" and with nothing buffered, so
        // the bytes always start at a frame boundary.
        if (c.recv1 == 0 && c.decoder.buffered() == 0) {
            unsigned char header[4];
            if (::recv(c.fd, header, sizeof header, MSG_PEEK | MSG_DONTWAIT) == ssize_t(sizeof header))
                want = std::min(sizeof buffer, size_t(4) + qFromBigEndian<quint32>(header));
        }
        const ssize_t n = receiveStamped(c.fd, buffer, want, &arrival);
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 means the host closed the connection, and other errors also stop reading. EAGAIN
        // means the socket is drained, and that is the point where the send stamp is collected.
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                c.notifier->setEnabled(false); // the host went away
            else if (const Ns left = takeSendStamp(c.fd); left >= c.sentBuzz && c.sentBuzz > 0)
                c.leftBuzz = left;
            return;
        }
        // Without a kernel stamp, the time of this read stands in for the arrival.
        if (arrival == 0)
            arrival = benchNow();
        // Every frame decoded from this read shares the same arrival stamp.
        c.decoder.append(buffer, n);
        for (;;) {
            Wire::Frame frame;
            const auto result = c.decoder.next(&frame);
            // A framing error stops reading this contestant for good.
            if (result == Wire::FrameDecoder::Result::Error) {
                c.notifier->setEnabled(false);
                return;
            }
            if (result == Wire::FrameDecoder::Result::NeedMore)
                break;
            onFrame(c, frame, arrival);
        }
    }
}

void ContestantRoom::onFrame(Contestant &c, const Wire::Frame &frame, Ns arrival)
{
    if (frame.kind == Rush::FrameKind::LoginReply) {
        c.answered = true;
        c.verdict = frame.accepted;
        return;
    }
    if (frame.kind != Rush::FrameKind::Broadcast)
        return;
    const QString &text = frame.text;
    const Ns t = benchNow();
    // A start resets every per-rush field before onStart runs, so the buzz scheduled there begins
    // from clean state. rushSerial lets the driver tell this rush's data from the last rush's.
    if (text == QLatin1String("0")) {
        c.recv0 = arrival;
        c.recv0App = t;
        c.recv1 = 0;
        c.sentBuzz = 0;
        c.leftBuzz = 0;
        c.winner.clear();
        c.reported.clear();
        c.rushSerial = serial;
        if (onStart)
            onStart(c);
    } else if (text.startsWith(QLatin1String("1:"))) {
        c.recv1 = arrival;
        c.recv1App = t;
        c.winner = text.mid(2);
    } else if (text.startsWith(QLatin1String("2:"))) {
        const QString line = text.mid(2);
        const qsizetype gap = line.indexOf(QLatin1String("  "));
        if (gap > 0)
            c.reported.insert(line.left(gap), benchParseElapsed(line.mid(gap + 2)));
    }
}

bool ContestantRoom::connectAll(quint16 port, int count)
{
    for (int i = 0; i < count; ++i) {
        Contestant &c = contestants.emplace_back();
        c.number = i + 1;
        // Names take the form "1,Team 1", "2,Team 2" and so on up to count.
        c.name = QStringLiteral("%1,Team %1").arg(c.number);
        // A failed open returns at once and leaves the earlier contestants connected.
        if (!c.open(port))
            return false;
        c.notifier = std::make_unique<QSocketNotifier>(c.fd, QSocketNotifier::Read);
        // Capturing &c holds: a deque keeps its existing elements in place when it grows at the
        // end.
        QObject::connect(c.notifier.get(), &QSocketNotifier::activated, this, [this, &c] { readable(c); });
        // The host accepts from a short queue: contestants arrive a little apart, as in a room.
        benchWaitFor([] { return false; }, 10);
    }
    // Every contestant must answer within 30 s, and every answer must be an acceptance.
    return benchWaitFor(
               [this] {
                   return std::all_of(contestants.begin(), contestants.end(),
                                      [](const Contestant &c) { return c.answered; });
               },
               30000) &&
           std::all_of(contestants.begin(), contestants.end(), [](const Contestant &c) { return c.verdict; });
}
