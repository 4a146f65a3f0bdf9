#include "BenchRoles.h"
#include "StampedReceive.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

// How finely the host can tell two arrival stamps apart: the width of the clock pairing that
// turns each kernel stamp into the steady clock, over many pairings.
int runBenchResolution(const QStringList &args)
{
    const int count = std::max(1000, args.value(0).toInt() > 0 ? args.value(0).toInt() : 1'000'000);
    std::vector<qint64> widths;
    widths.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        widths.push_back(pairClocks().widthNs);
    std::sort(widths.begin(), widths.end());
    const auto at = [&](double q) { return widths[std::min(widths.size() - 1, std::size_t(q * double(widths.size())))]; };
    std::printf("### Arrival stamp resolution (%d clock pairings)\n", count);
    std::printf("- pairing width p50 %lld ns, p99 %lld ns, p99.9 %lld ns, max %lld ns\n", static_cast<long long>(at(0.5)),
                static_cast<long long>(at(0.99)), static_cast<long long>(at(0.999)), static_cast<long long>(widths.back()));
    std::printf("- tie window in use: %lld ns\n", static_cast<long long>(kArrivalResolutionNs));
    return 0;
}
