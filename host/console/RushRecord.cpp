/*
 * Holds the state of the rush in progress and turns it into one JSON object. began, released and
 * entry fill that state in, and end closes it. end adds the object's compact text to the session
 * list and appends it to the record file. Score tables are written as separate lines through
 * scores, and lastScores reads the newest one back from a file. Every file write goes through
 * appendLine, which appends with POSIX calls and syncs.
 */
#include "RushRecord.h"

#include "RushMessages.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString iso(const QDateTime &t)
{
    // The time is re-expressed at its own offset from UTC, so the ISO text carries the offset. An
    // invalid time gives an empty string.
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs) : QString();
}

} // namespace

void RushRecord::began(int countdownSeconds)
{
    m_inProgress = true;
    m_countdown = countdownSeconds;
    m_began = QDateTime::currentDateTime();
    m_released = QDateTime();
    m_contestants.clear();
    m_outcome.clear();
}

void RushRecord::released(const QDateTime &wallClock)
{
    // A release with no prepared rush opens one with no countdown, so that rush still gets a line.
    if (!m_inProgress)
        began(0);
    m_released = wallClock;
}

void RushRecord::entry(const RushRecordEvent &event, const QString &address)
{
    // Buzzes that arrive outside a rush are dropped.
    if (!m_inProgress)
        return;
    QJsonObject c;
    c.insert(QStringLiteral("number"), event.seat);
    c.insert(QStringLiteral("team"), Rush::teamPart(event.userName));
    c.insert(QStringLiteral("address"), address);
    // A foul has no arrival time or reaction, so both are stored as JSON null.
    c.insert(QStringLiteral("arrivalMicros"), event.foul ? QJsonValue() : QJsonValue(qint64(event.micros)));
    c.insert(QStringLiteral("reaction"), event.foul ? QJsonValue() : QJsonValue(event.result));
    c.insert(QStringLiteral("foul"), event.foul);
    c.insert(QStringLiteral("winner"), event.winner);
    c.insert(QStringLiteral("tieWithPrevious"), event.tieWithPrevious);
    m_contestants.append(c);
}

QJsonObject RushRecord::current() const
{
    QJsonObject line;
    line.insert(QStringLiteral("prepared"), iso(m_began));
    line.insert(QStringLiteral("start"), m_released.isValid() ? QJsonValue(iso(m_released)) : QJsonValue());
    line.insert(QStringLiteral("countdown"), m_countdown);
    QJsonArray contestants;
    for (const QJsonObject &c : m_contestants)
        contestants.append(c);
    line.insert(QStringLiteral("contestants"), contestants);
    line.insert(QStringLiteral("outcome"), m_outcome);
    return line;
}

bool RushRecord::end(const QString &outcome, QString *error)
{
    // A second end finds no rush in progress and returns true without writing, so each rush gets
    // at most one line.
    if (!m_inProgress)
        return true;
    m_outcome = outcome;
    m_inProgress = false;
    const QJsonObject line = current();
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    // The line joins the session before the file write, so the session holds it even if the write
    // fails.
    m_session.append(line);
    if (!m_sessionText.isEmpty())
        m_sessionText += ',';
    m_sessionText += text;
    return appendLine(m_path, text, error);
}

QByteArray RushRecord::sessionJson() const
{
    // With no ended rush the text is empty, and this returns an empty array.
    return '[' + m_sessionText + ']';
}

bool RushRecord::scores(const QMap<QString, int> &scores, const RushRecordEvent *judged, QString *error)
{
    QJsonObject table;
    for (auto it = scores.cbegin(); it != scores.cend(); ++it)
        table.insert(it.key(), it.value());
    QJsonValue judgement;
    if (judged) {
        judgement = QJsonObject{{QStringLiteral("number"), judged->seat},
                                {QStringLiteral("team"), Rush::teamPart(judged->userName)},
                                {QStringLiteral("correct"), judged->correct},
                                {QStringLiteral("points"), judged->points},
                                {QStringLiteral("scorer"), judged->scorer}};
    }
    const QJsonObject line{{QStringLiteral("time"), iso(QDateTime::currentDateTime())},
                           {QStringLiteral("judged"), judgement},
                           {QStringLiteral("scores"), table}};
    return appendLine(m_path, QJsonDocument(line).toJson(QJsonDocument::Compact), error);
}

QMap<QString, int> RushRecord::lastScores(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The file is scanned from the last line backwards, so the newest scores line wins. The
    // substring test skips lines with no scores key before any JSON parsing.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->contains("\"scores\""))
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(*it);
        const QJsonValue table = doc.object().value(QStringLiteral("scores"));
        if (!table.isObject())
            continue;
        QMap<QString, int> scores;
        const QJsonObject object = table.toObject();
        for (auto entry = object.constBegin(); entry != object.constEnd(); ++entry) {
            if (entry.value().isDouble())
                scores.insert(entry.key(), int(std::clamp(entry.value().toDouble(), -1e9, 1e9)));
        }
        return scores;
    }
    return {};
}

bool RushRecord::appendLine(const QString &path, const QByteArray &line, QString *error)
{
    const auto fail = [&](int code) {
        if (error)
            *error = QStringLiteral("%1（%2）").arg(path, QString::fromLocal8Bit(std::strerror(code)));
        return false;
    };
    const QByteArray bytes = line + '\n';
    const QByteArray name = QFile::encodeName(path);
    // A folder or file marked read-only refuses the record, also for a program run as root.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // Only the owner-write bit is checked. A file or folder that does not exist yet passes on to
    // open, which then creates the file or fails.
    if ((file.exists() && !(file.permissions() & QFileDevice::WriteOwner)) ||
        (folder.exists() && !(folder.permissions() & QFileDevice::WriteOwner)))
        return fail(EACCES);
    // O_APPEND places every write at the current end of the file. O_CREAT makes a missing file
    // with mode 0644, reduced by the process umask.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(errno);
    // One write puts the whole line at the end of the file: no other line can come between its
    // parts, and a line is never left half written by a crash of this program.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 makes no progress. It is reported as ENOSPC so the loop
            // cannot spin forever.
            const int code = n < 0 ? errno : ENOSPC;
            // A part that did get out is taken back, so the file holds only whole lines.
            if (done > 0) {
                // Example: 60 bytes of a 100-byte line got out and the file now ends at 1060, so
                // it is cut back to 1000.
                const off_t end = ::lseek(fd, 0, SEEK_END);
                if (end >= done)
                    (void)::ftruncate(fd, end - done);
            }
            ::close(fd);
            return fail(code);
        }
        done += n;
    }
    const bool synced = ::fsync(fd) == 0;
    // errno is saved before close, because close may change it.
    const int code = errno;
    ::close(fd);
    return synced ? true : fail(code);
}
