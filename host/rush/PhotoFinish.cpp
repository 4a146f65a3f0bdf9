/*
 * Collects the entry events of the current rush record and turns them into display rows. take()
 * empties the list on each Began event and appends each Entry, ignoring the rest. rows() lists the
 * non-foul entries in arrival order with places and gaps to the winner, then the fouls without
 * places.
 */
#include "PhotoFinish.h"

void PhotoFinish::take(const RushRecordEvent &event)
{
    switch (event.kind) {
    case RushRecordEvent::Kind::Began:
        m_entries.clear();
        break;
    case RushRecordEvent::Kind::Entry:
        m_entries.append(event);
        break;
    case RushRecordEvent::Kind::Released:
    case RushRecordEvent::Kind::Ended:
    case RushRecordEvent::Kind::Judged:
        break;
    }
}

QString PhotoFinish::gapText(std::int64_t micros)
{
    const QChar sign = micros < 0 ? u'-' : u'+';
    // Rounds to tenths of a millisecond: 12349 µs gives (12349 + 50) / 100 = 123, shown as "+12.3
    // ms".
    const std::int64_t tenths = (std::abs(micros) + 50) / 100; // 0.1 ms, rounded
    return QStringLiteral("%1%2.%3 ms").arg(sign).arg(tenths / 10).arg(tenths % 10);
}

QList<PhotoFinishRow> PhotoFinish::rows() const
{
    QList<PhotoFinishRow> rows;
    const RushRecordEvent *winner = nullptr;
    // The last entry flagged as winner is the reference for every gap.
    for (const RushRecordEvent &e : m_entries) {
        if (e.winner)
            winner = &e;
    }
    int place = 0;
    for (const RushRecordEvent &e : m_entries) {
        if (e.foul)
            continue;
        PhotoFinishRow row;
        row.place = ++place;
        row.seat = e.seat;
        row.userName = e.userName;
        row.result = e.result;
        row.winner = e.winner;
        if (!e.winner && winner)
            row.gap = gapText(e.micros - winner->micros);
        // A tie flags both this row and the row before it, so a pair shows on both lines.
        if (e.tieWithPrevious && !rows.isEmpty()) {
            row.tie = true;
            rows.last().tie = true;
        }
        rows.append(row);
    }
    // Fouls go after every timed row, keeping place 0 and no gap.
    for (const RushRecordEvent &e : m_entries) {
        if (!e.foul)
            continue;
        PhotoFinishRow row;
        row.seat = e.seat;
        row.userName = e.userName;
        row.result = e.result;
        row.foul = true;
        rows.append(row);
    }
    return rows;
}
