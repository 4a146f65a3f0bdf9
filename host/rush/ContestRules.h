#pragma once

#include <QString>
#include <QStringList>

// The rules of a contest beyond "who was first": the clocks, judging, early-buzz lockout, teams
// and points. Every value at its default leaves a rush exactly as it is without them.
struct ContestRules
{
    int buzzWindowSeconds = 0; // the rush closes when nobody buzzed in this time; 0 off
    int answerSeconds = 0;     // the winner's time to answer; 0 off
    bool secondChance = false; // a rejected answer reopens the rush for the others
    int lockoutMs = 250;       // IllegalityType 3: how long an early buzzer is held back after the start
    bool teamLockout = false;  // one buzz per team and question
    int pointsCorrect = 10;
    int pointsWrong = 0;
    bool keepScores = false; // scores are read back from the rush record at start
    // The team of each seat (index 1 to 60), empty for none; empty list when no teams are set.
    QStringList teamOfSeat;

    QString team(int seat) const { return seat >= 0 && seat < teamOfSeat.size() ? teamOfSeat.at(seat) : QString(); }
    // The team names in the order they first appear.
    QStringList teams() const;

    // The limits a value read from the settings is clamped to.
    static constexpr int kMaxClockSeconds = 3600;
    static constexpr int kMaxLockoutMs = 10000;
    static constexpr int kMaxPoints = 1000;
    static constexpr int kMaxTeamNameLength = 20;

    friend bool operator==(const ContestRules &, const ContestRules &) = default;
};

// Reads a Teams value such as "1-3:红队;4-6:蓝队" (also "1,5,9-10:Name"; ";" or "；" between
// teams, ":" or "：" before the name) into the team of each seat 1 to 60. A part that cannot be
// read (no name, no number, a number outside 1..60) is left out, as is a seat already given to
// an earlier team; a name is cut to 20 characters. The result has 61 entries, or none when no
// seat has a team.
QStringList parseTeams(const QString &text);
