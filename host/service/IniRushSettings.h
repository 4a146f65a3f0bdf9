#pragma once

#include "RushIni.h"
#include "RushReferee.h"

// The rush settings as Rush.ini holds them, read at each use.
class IniRushSettings final : public RushSettings
{
public:
    explicit IniRushSettings(const IniFile &ini) : m_ini(ini) {}
    int illegalityType() const override { return RushIni::read(m_ini, RushIni::IllegalityType); }
    int showStyle() const override { return RushIni::read(m_ini, RushIni::ShowStyle); }
    QString title() const override { return RushIni::read(m_ini, RushIni::Title); }

private:
    const IniFile &m_ini;
};
