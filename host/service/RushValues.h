#pragma once

#include "RushMessages.h"

#include <QString>

#include <array>
#include <cstdint>

// The host's program-wide rush values. The rush control of the main window owns them; the
// network service reads and changes them. Everything runs on the GUI thread.
namespace RushStateCode {
inline constexpr int Prepared = 0;
inline constexpr int Started = 1;
inline constexpr int Closed = 2;
inline constexpr int StoppedByFoul = 3;
} // namespace RushStateCode

namespace SeatState {
inline constexpr int NotConnected = 0;
inline constexpr int Connected = 1;
inline constexpr int Fouled = 2;
} // namespace SeatState

struct RushValues
{
    int RushState = RushStateCode::Closed;
    int BuzzCount = 0;
    int CountdownLeft = 0;
    std::int64_t CounterFrequency = 0;
    std::int64_t StartCounter = 0;
    // The state the last start left: a buzz that reached the host before the start but is
    // handled after it belongs to that state.
    int StateBeforeStart = RushStateCode::Closed;
    QString WinnerName;
    // Indexed by contestant number 1 to 60; entry 0 is unused.
    std::array<int, Rush::kMaxContestant + 1> SeatStates{};

    int seat(int number) const { return validNumber(number) ? SeatStates[number] : SeatState::NotConnected; }
    void setSeat(int number, int state)
    {
        if (validNumber(number))
            SeatStates[number] = state;
    }
    static bool validNumber(int number) { return number >= Rush::kMinContestant && number <= Rush::kMaxContestant; }
};
