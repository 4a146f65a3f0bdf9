#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// The high-resolution counter that reaction times are measured with. A seam for tests.
class Clock
{
public:
    virtual ~Clock() = default;
    // Counts per second.
    virtual std::int64_t frequency() const = 0;
    virtual std::int64_t counter() const = 0;
    // The counter for an event that reached this computer at arrivalSteadyNs on the steady clock
    // (0 when unknown): that moment where the clock can tell it, else now.
    virtual std::int64_t counterAt(std::int64_t arrivalSteadyNs) const
    {
        (void)arrivalSteadyNs;
        return counter();
    }
};

// std::chrono::steady_clock in nanoseconds.
class SteadyClock final : public Clock
{
public:
    std::int64_t frequency() const override { return 1'000'000'000; }
    std::int64_t counter() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t counterAt(std::int64_t arrivalSteadyNs) const override
    {
        return arrivalSteadyNs > 0 ? arrivalSteadyNs : counter();
    }
    static SteadyClock &instance()
    {
        static SteadyClock clock;
        return clock;
    }
};

// A clock that tests set by hand, from any thread.
class ManualClock final : public Clock
{
public:
    std::int64_t frequency() const override { return m_frequency; }
    std::int64_t counter() const override { return m_counter; }
    void setCounter(std::int64_t value) { m_counter = value; }
    void advance(std::int64_t counts) { m_counter += counts; }
    void setFrequency(std::int64_t value) { m_frequency = value; }

private:
    std::atomic<std::int64_t> m_frequency{1'000'000'000};
    std::atomic<std::int64_t> m_counter{0};
};
