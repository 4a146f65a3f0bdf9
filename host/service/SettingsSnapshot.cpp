/*
 * Keeps a copy of the rush settings read from the ini file and serves it under a mutex. refresh
 * runs the reader on the file and then swaps the result in while holding the lock; each getter
 * copies one field out under the same lock. The reader defaults to readFrom, which also collects
 * the Contest values through readContestRules.
 */
#include "SettingsSnapshot.h"

#include "RushIni.h"

SettingsSnapshot::SettingsSnapshot(const IniFile &ini) : m_ini(ini), m_reader(&SettingsSnapshot::readFrom)
{
    // Reading at construction means the getters never return the Values defaults.
    refresh();
}

SettingsSnapshot::Values SettingsSnapshot::readFrom(const IniFile &file)
{
    const IniFile ini = file.snapshot(); // one reading for all of them
    return Values{RushIni::read(ini, RushIni::IllegalityType), RushIni::read(ini, RushIni::ShowStyle),
                  RushIni::read(ini, RushIni::Title), readContestRules(ini)};
}

ContestRules readContestRules(const IniFile &ini)
{
    ContestRules rules;
    rules.buzzWindowSeconds = RushIni::read(ini, RushIni::BuzzWindowSeconds);
    rules.answerSeconds = RushIni::read(ini, RushIni::AnswerSeconds);
    rules.secondChance = RushIni::read(ini, RushIni::SecondChance);
    rules.lockoutMs = RushIni::read(ini, RushIni::LockoutMs);
    rules.teamLockout = RushIni::read(ini, RushIni::TeamLockout);
    rules.pointsCorrect = RushIni::read(ini, RushIni::PointsCorrect);
    rules.pointsWrong = RushIni::read(ini, RushIni::PointsWrong);
    rules.keepScores = RushIni::read(ini, RushIni::KeepScores);
    rules.teamOfSeat = parseTeams(RushIni::read(ini, RushIni::Teams));
    return rules;
}

void SettingsSnapshot::setReader(Reader reader)
{
    // An empty reader falls back to readFrom, so refresh can always call m_reader.
    m_reader = reader ? std::move(reader) : Reader(&SettingsSnapshot::readFrom);
}

void SettingsSnapshot::refresh()
{
    Values fresh = m_reader(m_ini);
    const std::lock_guard<std::mutex> guard(m_lock);
    // Swapping under the lock means a getter sees the whole old set or the whole new one, never a
    // mix.
    m_values = std::move(fresh);
}

int SettingsSnapshot::illegalityType() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_values.illegalityType;
}

int SettingsSnapshot::showStyle() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_values.showStyle;
}

QString SettingsSnapshot::title() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_values.title;
}

ContestRules SettingsSnapshot::contest() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    // Returned by value, so the caller's copy stays as it was when a later refresh replaces
    // m_values.
    return m_values.contest;
}
