/*
 * Formats a counter span as whole seconds and four rounded decimals; a non-positive frequency or a
 * negative count yields 0'0000".
 */
#include "ElapsedTime.h"

QString elapsedTimeText(std::int64_t counts, std::int64_t frequency)
{
    if (frequency <= 0 || counts < 0)
        counts = 0;
    if (frequency <= 0)
        frequency = 1;
    // Integer arithmetic: the whole seconds and the remainder separately, so no overflow.
    const std::int64_t seconds = counts / frequency;
    const std::int64_t rest = counts % frequency;
    // Adding half the frequency rounds to nearest: rest 999960 at 1 MHz gives 10000
    // ten-thousandths, carried into whole below.
    const __int128 scaled = static_cast<__int128>(rest) * 10000 + frequency / 2;
    std::int64_t tenThousandths = static_cast<std::int64_t>(scaled / frequency);
    std::int64_t whole = seconds;
    if (tenThousandths >= 10000) {
        whole += 1;
        tenThousandths -= 10000;
    }
    return QStringLiteral("%1'%2\"").arg(whole).arg(tenThousandths, 4, 10, QLatin1Char('0'));
}
