/*
 * Decides whether the one-copy-per-user guard applies and, when it does, takes a lock file named
 * after the program. guardSkipped scans the arguments first, lockPath picks the folder and file
 * name, and acquire tries the lock once without waiting.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace SingleInstance {

bool guardSkipped(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // A switch needs at least its lead sign and one letter.
        if (argument.size() < 2)
            continue;
        const QChar lead = argument.front();
        if (lead != u'-' && lead != u'/' && lead != u'\\')
            continue;
        // The name after the sign must match whole: "/INSTALL" and "-uninstall" skip the guard,
        // "/INSTALLX" does not.
        const QString name = argument.mid(1);
        if (name.compare(QLatin1String("INSTALL"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("UNINSTALL"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString lockPath(const QString &programFilePath)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The temporary directory is used when the runtime location is unknown or cannot be created.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        dir = QDir::tempPath();
    // completeBaseName drops only the last suffix: "C:/app/rush.host.exe" gives "rush.host.lock".
    return dir + QLatin1Char('/') + QFileInfo(programFilePath).completeBaseName() + QStringLiteral(".lock");
}

std::unique_ptr<QLockFile> acquire(const QString &lockPath)
{
    auto lock = std::make_unique<QLockFile>(lockPath);
    // Only a lock whose owner no longer runs is stale; a running copy's lock never ages out.
    lock->setStaleLockTime(0);
    // A timeout of 0 returns at once instead of waiting for the holder.
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

} // namespace SingleInstance
