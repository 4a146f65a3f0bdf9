#include "DurableWrite.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        file.cancelWriting();
        return false;
    };
    // Unbuffered: a refused write shows at write() rather than only when the file is closed,
    // where a buffered failure would not stop the rename.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (file.size() != bytes.size())
        return fail(QStringLiteral("Only %1 of %2 bytes were written").arg(file.size()).arg(bytes.size()));
    // File systems that allocate late report a full disk only when the data is synced.
    if (::fsync(file.handle()) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
