#pragma once

#include <cstdint>
#include <optional>

// How the calling thread asks the kernel to be scheduled.
namespace ThreadScheduling {

// The shortest time slice the kernel grants a thread of its own choosing.
constexpr std::uint64_t kShortSliceNs = 100'000;

struct Outcome
{
    int niceError = 0;  // errno of a nice value that was not granted; 0 when it was
    int sliceError = 0; // errno of a time slice that was not granted; 0 when it was
};

// Asks for a nice value (none keeps the thread's own) and for a time slice of sliceNs: on kernels
// that let a thread choose its slice (Linux 6.12 and later), a thread that wakes with a shorter
// slice than the one running takes the processor at once instead of waiting for that one's slice
// to end; older kernels take the request and change nothing. The thread keeps its scheduling
// policy; a real-time one has no slice to ask for and is left as it is. With resetOnFork,
// programs this thread starts begin with the kernel's defaults instead of inheriting the request.
Outcome request(std::optional<int> nice, std::uint64_t sliceNs, bool resetOnFork = false);

// The time slice the calling thread has, as the kernel tells it; 0 where the kernel does not let
// a thread choose its slice.
std::uint64_t currentSliceNs();

} // namespace ThreadScheduling
