#pragma once

#include "RushReferee.h"

#include <QString>

#include <functional>
#include <mutex>

class IniFile;

// The contest rules as section Contest of Rush.ini gives them, each value held to its range and
// a Teams value that cannot be read left out part by part.
ContestRules readContestRules(const IniFile &ini);

// The rush settings as Rush.ini held them at the last refresh. The referee asks them on the
// network thread without touching the file; the window refreshes them (off that thread) when the
// file changes and before each of the quiz master's commands, so that a change on disk is seen
// at the next use.
class SettingsSnapshot final : public RushSettings
{
public:
    struct Values
    {
        int illegalityType = 2;
        int showStyle = 0;
        QString title;
        ContestRules contest;
    };
    // How the values are read from the file: a seam for tests of a slow settings file.
    using Reader = std::function<Values(const IniFile &ini)>;

    explicit SettingsSnapshot(const IniFile &ini);

    // Reads the file (outside the lock, so that a slow read holds up no one who asks) and
    // publishes what it read.
    void refresh();
    void setReader(Reader reader);

    int illegalityType() const override;
    int showStyle() const override;
    QString title() const override;
    ContestRules contest() const override;

    static Values readFrom(const IniFile &ini);

private:
    const IniFile &m_ini;
    Reader m_reader;
    mutable std::mutex m_lock;
    Values m_values;
};
