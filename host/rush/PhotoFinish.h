#pragma once

#include "RushReferee.h"

#include <QList>
#include <QString>

// One row of the photo finish: the buzzes of a rush in the order they reached the host, each
// with its gap to the winner, the fouls after them.
struct PhotoFinishRow
{
    int place = 0; // 1, 2, ... for timed buzzes; 0 for a foul
    int seat = 0;
    QString userName;
    QString result; // as announced
    QString gap;    // "+12.3 ms" behind the winner; empty for the winner and for fouls
    bool winner = false;
    bool foul = false;
    bool tie = false; // reached the host as close to a neighbour as the host can tell apart

    friend bool operator==(const PhotoFinishRow &, const PhotoFinishRow &) = default;
};

// The photo finish of the rush in progress, fed with the rush record's events.
class PhotoFinish
{
public:
    void take(const RushRecordEvent &event);
    QList<PhotoFinishRow> rows() const;
    bool empty() const { return m_entries.isEmpty(); }

    // The gap text of a reaction d µs behind the winner's.
    static QString gapText(std::int64_t micros);

private:
    QList<RushRecordEvent> m_entries;
};
