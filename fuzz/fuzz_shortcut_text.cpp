// The hot key's text form in client.ini, read and written.
//
// Input: UTF-8 text for textToShortCut. Invariants: a text either names a key or gives the null
// hot key (no modifiers); the text written for a hot key reads back as the same hot key, and
// writing it again gives the same text; the written text has its modifiers in the fixed order.

#include "FuzzSupport.h"

#include "ShortcutText.h"

namespace {

void checkWritten(const HotKey &hotKey)
{
    const QString text = shortCutToText(hotKey);
    if (hotKey.isNull()) {
        FUZZ_CHECK(text.isEmpty());
        return;
    }
    FUZZ_CHECK(!text.isEmpty());
    const HotKey back = textToShortCut(text);
    FUZZ_CHECK(back == hotKey);
    FUZZ_CHECK(shortCutToText(back) == text);
    QString expectedStart;
    if (hotKey.shift)
        expectedStart += QStringLiteral("Shift+");
    if (hotKey.ctrl)
        expectedStart += QStringLiteral("Ctrl+");
    if (hotKey.alt)
        expectedStart += QStringLiteral("Alt+");
    FUZZ_CHECK(text.startsWith(expectedStart));
    FUZZ_CHECK(text.size() > expectedStart.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const HotKey hotKey = textToShortCut(text);
    if (hotKey.isNull())
        FUZZ_CHECK(hotKey == HotKey());
    checkWritten(hotKey);
    return 0;
}
