#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with bytes, or leaves it exactly as it was. The bytes go to a
// temporary file beside it; every step (write, flush, the size on disk, sync) is checked before
// the temporary file is renamed over the old one, so a full disk, a quota or an I/O error can
// never leave an empty or half-written file in place of a good one.
// On failure returns false and, when error is given, says why.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr);
