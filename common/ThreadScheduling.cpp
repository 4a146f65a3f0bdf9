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
constexpr std::uint64_t kKeepPolicy = 0x08;  // SCHED_FLAG_KEEP_POLICY: a policy the user chose stays

} // namespace

Outcome request(int nice, std::uint64_t sliceNs, bool resetOnFork)
{
    Outcome outcome;
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, tid, nice) != 0)
        outcome.niceError = errno;
    // The slice is asked for with the nice value the thread now has, which the same call sets.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.sched_policy = SCHED_OTHER;
    attr.sched_flags = kKeepPolicy | (resetOnFork ? kResetOnFork : 0);
    attr.sched_nice = errno == 0 ? now : 0;
    attr.sched_runtime = sliceNs;
    if (::syscall(SYS_sched_setattr, 0, &attr, 0) != 0)
        outcome.sliceError = errno;
    return outcome;
}

} // namespace ThreadScheduling
