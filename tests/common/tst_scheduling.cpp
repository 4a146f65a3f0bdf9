#include "ThreadScheduling.h"

#include <QtTest>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {

// The kernel's own account of the calling thread: policy, flags and nice.
struct Reading
{
    int policy = -1;
    std::uint64_t flags = 0;
    int nice = 0;
};

Reading readBack()
{
    struct
    {
        std::uint32_t size, policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime, deadline, period;
    } attr{};
    Reading r;
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0) {
        r.policy = int(attr.policy);
        r.flags = attr.flags;
        r.nice = attr.nice;
    }
    return r;
}

// Runs body on a thread of its own, so that what it asks for leaves the test's thread as it was.
template <typename F>
void onOwnThread(F body)
{
    std::thread t(body);
    t.join();
}

constexpr std::uint64_t kResetOnFork = 0x01;

} // namespace

class TestScheduling : public QObject
{
    Q_OBJECT
private slots:
    void requestKeepsThePolicyAndSetsTheReset_data();
    void requestKeepsThePolicyAndSetsTheReset();
    void realTimeThreadIsLeftAsItIs();
};

void TestScheduling::requestKeepsThePolicyAndSetsTheReset_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("resetOnFork");
    QTest::newRow("normal, children inherit") << int(SCHED_OTHER) << false;
    QTest::newRow("normal, children start afresh") << int(SCHED_OTHER) << true;
    QTest::newRow("batch, children start afresh") << int(SCHED_BATCH) << true;
    QTest::newRow("idle, children inherit") << int(SCHED_IDLE) << false;
}

// The thread keeps the policy it had, gets the reset on fork exactly when asked, and keeps its own
// nice value when none is asked for; a normal thread's slice is the one asked for where the kernel
// lets a thread choose it.
void TestScheduling::requestKeepsThePolicyAndSetsTheReset()
{
    QFETCH(int, policy);
    QFETCH(bool, resetOnFork);
    ThreadScheduling::Outcome outcome;
    Reading after;
    std::uint64_t slice = 0;
    int niceBefore = 0;
    bool started = false;
    onOwnThread([&] {
        sched_param none{};
        if (::sched_setscheduler(0, policy, &none) != 0)
            return;
        started = true;
        niceBefore = readBack().nice;
        outcome = ThreadScheduling::request(std::nullopt, ThreadScheduling::kShortSliceNs, resetOnFork);
        after = readBack();
        slice = ThreadScheduling::currentSliceNs();
    });
    if (!started)
        QSKIP("this system does not let the test's thread take that policy");
    if (outcome.sliceError == EINVAL)
        QSKIP("this kernel takes no time slice in sched_setattr");
    QCOMPARE(outcome.niceError, 0);
    QCOMPARE(outcome.sliceError, 0);
    QCOMPARE(after.policy, policy);
    QCOMPARE((after.flags & kResetOnFork) != 0, resetOnFork);
    QCOMPARE(after.nice, niceBefore);
    // An idle thread runs only when nothing else would; the kernel keeps its own slice for it.
    if (policy != SCHED_IDLE)
        QVERIFY(slice == 0 || slice == ThreadScheduling::kShortSliceNs);
}

// A real-time thread has no time slice to ask for: it keeps its policy and priority, and the
// request reports no error for it.
void TestScheduling::realTimeThreadIsLeftAsItIs()
{
    ThreadScheduling::Outcome outcome;
    int policy = -1;
    sched_param param{};
    bool started = false;
    onOwnThread([&] {
        sched_param fifo{};
        fifo.sched_priority = 1;
        if (::sched_setscheduler(0, SCHED_FIFO, &fifo) != 0)
            return;
        started = true;
        outcome = ThreadScheduling::request(std::nullopt, ThreadScheduling::kShortSliceNs, true);
        policy = ::sched_getscheduler(0);
        ::sched_getparam(0, &param);
    });
    if (!started)
        QSKIP("real-time scheduling is not allowed here");
    QCOMPARE(outcome.sliceError, 0);
    QCOMPARE(policy, int(SCHED_FIFO));
    QCOMPARE(param.sched_priority, 1);
}

QTEST_GUILESS_MAIN(TestScheduling)
#include "tst_scheduling.moc"
