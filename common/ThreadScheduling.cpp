#include "ThreadScheduling.h"

#include <cerrno>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ThreadScheduling {

namespace {

// The kernel's sched_attr (its first version), which glibc does not declare.
struct SchedAttr
{
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime;
    std::uint64_t sched_deadline;
    std::uint64_t sched_period;
};

constexpr std::uint64_t kResetOnFork = 0x01; // SCHED_FLAG_RESET_ON_FORK

// The policies whose threads share the processor by time slices.
bool hasSlice(int policy)
{
    return policy == SCHED_OTHER || policy == SCHED_BATCH || policy == SCHED_IDLE;
}

} // namespace

Outcome request(std::optional<int> nice, std::uint64_t sliceNs, bool resetOnFork)
{
    Outcome outcome;
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    if (nice && ::setpriority(PRIO_PROCESS, tid, *nice) != 0)
        outcome.niceError = errno;
    // The policy is named, not kept by a flag: a kept policy would drop the reset on fork.
    const int policy = ::sched_getscheduler(0);
    if (policy < 0) {
        outcome.sliceError = errno;
        return outcome;
    }
    const int base = policy & ~SCHED_RESET_ON_FORK;
    if (!hasSlice(base))
        return outcome;
    // The same call sets the nice value: the one the thread now has.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.sched_policy = std::uint32_t(base);
    attr.sched_flags = resetOnFork ? kResetOnFork : 0;
    attr.sched_nice = errno == 0 ? now : 0;
    attr.sched_runtime = sliceNs;
    if (::syscall(SYS_sched_setattr, 0, &attr, 0) != 0)
        outcome.sliceError = errno;
    return outcome;
}

std::uint64_t currentSliceNs()
{
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0)
        return 0;
    return hasSlice(int(attr.sched_policy)) ? attr.sched_runtime : 0;
}

} // namespace ThreadScheduling
