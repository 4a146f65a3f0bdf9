#pragma once

// Helpers shared by the fuzz targets. The targets are plain LLVMFuzzerTestOneInput functions, so
// that libFuzzer drives them in the fuzz build and tests/fuzz replays their corpora in the
// normal build.

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// An invariant that must hold for every input; a violation aborts, which libFuzzer reports as a
// crash and the corpus replay as a failed test.
#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond);                \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace Fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Splits the input at the first maxFields - 1 NUL bytes: the last field keeps the rest, NULs
// included. Missing fields are absent from the list.
inline QList<QByteArray> fields(const QByteArray &input, qsizetype maxFields)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    while (out.size() + 1 < maxFields) {
        const qsizetype nul = input.indexOf('\0', start);
        if (nul < 0)
            break;
        out.append(input.mid(start, nul - start));
        start = nul + 1;
    }
    out.append(input.mid(start));
    return out;
}

} // namespace Fuzz
