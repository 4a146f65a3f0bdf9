/*
 * Tests the single-instance guard: which command lines skip it, where its lock file goes, and when
 * acquire grants or refuses the lock. acquire returns an object that tests as true when the lock
 * was taken and holds the lock until it is destroyed. The two stale-lock tests build lock files by
 * hand. lockContents lets QLockFile write a genuine lock and reads it back, and writeLock rewrites
 * that file with chosen contents and modification time, so the pid and the age of a lock can be
 * varied separately.
 */
#include "SingleInstance.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void guardSkipped_data();
    void guardSkipped();
    void lockPathNamedAfterProgram();
    void secondCopyIsRefused();
    void lockOfEndedCopyIsTakenOver();
    void oldLockOfRunningCopyStillHolds();

private:
    static QByteArray lockContents(const QString &path);
    static void writeLock(const QString &path, const QByteArray &contents, const QDateTime &modified);
};

void TestSingleInstance::guardSkipped_data()
{
    // Going by the rows, only an exact "install" or "uninstall" after one leading '-', '/' or '\'
    // skips the guard, in any letter case and at any position in the list. Doubled or other
    // prefixes, longer words, trailing blanks and empty arguments do not.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("no arguments") << QStringList{} << false;
    QTest::newRow("-install") << QStringList{QStringLiteral("-install")} << true;
    QTest::newRow("/UNINSTALL") << QStringList{QStringLiteral("/UNINSTALL")} << true;
    QTest::newRow("backslash mixed case") << QStringList{QStringLiteral("\\InStAlL")} << true;
    QTest::newRow("after other arguments")
        << QStringList{QStringLiteral("-x"), QStringLiteral("Rush.ini"), QStringLiteral("/uninstall")} << true;
    QTest::newRow("bare word") << QStringList{QStringLiteral("install")} << false;
    QTest::newRow("double dash") << QStringList{QStringLiteral("--install")} << false;
    QTest::newRow("plus sign") << QStringList{QStringLiteral("+install")} << false;
    QTest::newRow("longer word") << QStringList{QStringLiteral("-installer")} << false;
    QTest::newRow("trailing blank") << QStringList{QStringLiteral("-install ")} << false;
    QTest::newRow("lone dash") << QStringList{QStringLiteral("-")} << false;
    QTest::newRow("empty argument") << QStringList{QString()} << false;
}

void TestSingleInstance::guardSkipped()
{
    QFETCH(QStringList, arguments);
    QTEST(SingleInstance::guardSkipped(arguments), "skipped");
}

void TestSingleInstance::lockPathNamedAfterProgram()
{
    // The file name is the program's base name, with ".exe" dropped, plus ".lock".
    QCOMPARE(QFileInfo(SingleInstance::lockPath(QStringLiteral("/opt/rush/bin/rushhost"))).fileName(),
             QStringLiteral("rushhost.lock"));
    QCOMPARE(QFileInfo(SingleInstance::lockPath(QStringLiteral("/opt/rush/rushhost.exe"))).fileName(),
             QStringLiteral("rushhost.lock"));
    // The lock lives where this user can create it.
    const QFileInfo dir(QFileInfo(SingleInstance::lockPath(QStringLiteral("/x/rushhost"))).absolutePath());
    QVERIFY(dir.isDir());
    QVERIFY(dir.isWritable());
}

void TestSingleInstance::secondCopyIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rushhost.lock"));
    {
        // The inner scope ends first's lifetime, which releases the lock before the last acquire
        // below.
        auto first = SingleInstance::acquire(path);
        QVERIFY(first);
        QVERIFY(!SingleInstance::acquire(path));
    }
    // The first copy has ended: the next one runs.
    QVERIFY(SingleInstance::acquire(path));
}

QByteArray TestSingleInstance::lockContents(const QString &path)
{
    QLockFile lock(path);
    // A zero timeout creates the lock file now or gives up at once; an empty result tells the
    // caller it failed.
    if (!lock.tryLock(0))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The contents are read before unlock, because unlocking removes the lock file.
    const QByteArray contents = file.readAll();
    file.close();
    lock.unlock();
    return contents;
}

void TestSingleInstance::writeLock(const QString &path, const QByteArray &contents, const QDateTime &modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
    QVERIFY(file.flush());
    // The time is set after the write and flush, which would otherwise move it to the present.
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

void TestSingleInstance::lockOfEndedCopyIsTakenOver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rushhost.lock"));
    QByteArray contents = lockContents(path);
    QVERIFY(!contents.isEmpty());

    // A copy that crashed left its lock behind, just now: the lock names a process that has ended.
    QProcess ended;
    // $$ is the shell's own pid, and once waitForFinished returns that process has ended.
    ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(ended.waitForFinished());
    const QByteArray pid = ended.readAllStandardOutput().trimmed();
    QVERIFY(!pid.isEmpty());
    // Only the first line, the pid, is replaced; everything from the first newline on is kept from
    // the genuine lock.
    contents = pid + contents.mid(contents.indexOf('\n'));
    writeLock(path, contents, QDateTime::currentDateTime());

    // The lock is fresh but its process is gone, so acquire must take it over.
    QVERIFY(SingleInstance::acquire(path));
}

void TestSingleInstance::oldLockOfRunningCopyStillHolds()
{
    // The lock of a copy that runs (this process) stays valid however old it is.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rushhost.lock"));
    const QByteArray contents = lockContents(path);
    QVERIFY(!contents.isEmpty());
    // Back-dating by two days makes the lock old while the pid in it is still this running
    // process.
    writeLock(path, contents, QDateTime::currentDateTime().addDays(-2));
    QCOMPARE(QFileInfo(path).lastModified().daysTo(QDateTime::currentDateTime()), 2);

    // Age alone must not free the lock, so acquire is refused.
    QVERIFY(!SingleInstance::acquire(path));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
