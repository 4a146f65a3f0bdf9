#pragma once

#include "IniRushSettings.h"
#include "RushControl.h"
#include "RushReferee.h"
#include "TServerDM.h"

class Clock;
class HostConsole;
class IniFile;
class QTimer;

// The host without its window, composed once for the main window, the benchmark host and the
// test host: the settings the referee asks, the referee, the network service that carries out
// its outcomes, and the rush control with its countdown timer. The service is not started.
class HostCore
{
public:
    HostCore(IniFile &ini, HostConsole &console, Clock &clock, quint16 port, QTimer &countdown)
        : settings(ini), referee(settings), service(ini, referee, console, clock, port),
          rush(ini, referee, console, clock, countdown)
    {
        referee.setSink([this](const RushOutcome &outcome) { service.carryOut(outcome); });
    }
    HostCore(const HostCore &) = delete;
    HostCore &operator=(const HostCore &) = delete;

    IniRushSettings settings;
    RushReferee referee;
    TServerDM service;
    RushControl rush;
};
