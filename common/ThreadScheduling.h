#pragma once

#include <cstdint>

// How the calling thread asks the kernel to be scheduled.
namespace ThreadScheduling {

// The shortest time slice the kernel grants a thread of its own choosing.
constexpr std::uint64_t kShortSliceNs = 100'000;

struct Outcome
{
    int niceError = 0;  // errno of a nice value that was not granted; 0 when it was
    int sliceError = 0; // errno of a time slice that was not granted; 0 when it was
};

// Asks for a nice value and, on kernels that let a thread choose its time slice (Linux 6.12 and
// later), for a slice of sliceNs: a thread that wakes with a shorter slice than the one running
// takes the processor at once instead of waiting for that one's slice to end. Older kernels take
// the slice and change nothing. With resetOnFork, programs this thread starts begin with the
// kernel's defaults instead of inheriting the request.
Outcome request(int nice, std::uint64_t sliceNs, bool resetOnFork = false);

} // namespace ThreadScheduling
