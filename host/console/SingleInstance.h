#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

// The host runs once per user: a second copy finds the lock held and ends.
namespace SingleInstance {

// True when one of the arguments (the program name excluded) is the switch INSTALL or
// UNINSTALL, in any letter case, introduced by "-", "/" or "\"; the guard is then skipped.
bool guardSkipped(const QStringList &arguments);

// The lock file of a program: its file's base name + ".lock" in the runtime directory
// (the temporary directory when there is none).
QString lockPath(const QString &programFilePath);

// Takes the lock at once or returns nullptr when a running copy holds it. A lock left behind
// by a copy that no longer runs is taken over.
std::unique_ptr<QLockFile> acquire(const QString &lockPath);

} // namespace SingleInstance
