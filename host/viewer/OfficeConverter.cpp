/*
 * Runs LibreOffice as a separate process to turn a document into a PDF inside a fresh temporary
 * folder, reporting through the finished or failed signal. start sets up the folder, the process
 * and the time limit; done judges the result when the process ends; the destructor stops any run
 * still going. The PDF lies in the temporary folder, which goes with the converter, so its path is
 * usable only while the converter exists.
 */
#include "OfficeConverter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <unistd.h>

OfficeConverter::OfficeConverter(QObject *parent) : QObject(parent) {}

OfficeConverter::~OfficeConverter()
{
    if (!m_process)
        return;
    // Nobody hears of a conversion given up; LibreOffice and every process it started go.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning && m_process->processId() > 0)
        ::kill(-pid_t(m_process->processId()), SIGKILL);
}

QString OfficeConverter::program()
{
    // soffice is tried first; the first name found on the PATH wins.
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString OfficeConverter::notInstalledMessage()
{
    return QStringLiteral("无法显示 Office 文档：本机没有安装 LibreOffice。\n"
                          "请安装 LibreOffice 后再试（Debian/Ubuntu：sudo apt-get install libreoffice-writer "
                          "libreoffice-impress libreoffice-calc）。");
}

void OfficeConverter::start(const QString &path)
{
    m_source = path;
    m_folder = std::make_unique<QTemporaryDir>();
    const QString soffice = program();
    if (soffice.isEmpty() || !m_folder->isValid()) {
        // The failure is emitted on the next event-loop turn, so start returns before any signal,
        // just as it does when the process runs.
        QTimer::singleShot(0, this, [this, soffice] {
            emit failed(soffice.isEmpty() ? notInstalledMessage() : QStringLiteral("无法创建临时文件夹，文档不能转换。"));
        });
        return;
    }
    m_process = new QProcess(this);
    // A process group of its own: LibreOffice's launcher starts the converter as its child, and
    // giving up must end both.
    m_process->setChildProcessModifier([] { ::setsid(); });
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::finished, this, &OfficeConverter::done);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // Only a failed start is reported here; a crash, or the kill at the time limit, ends in
        // finished and is judged by done.
        if (e == QProcess::FailedToStart)
            emit failed(QStringLiteral("LibreOffice 无法启动：%1").arg(m_process->errorString()));
    });
    // A profile of its own: a LibreOffice the quiz master has open does not hold the conversion.
    const QString profile = QUrl::fromLocalFile(m_folder->filePath(QStringLiteral("profile"))).toString();
    m_process->start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                               QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--convert-to"),
                               QStringLiteral("pdf"), QStringLiteral("--outdir"), m_folder->path(), path});
    // The timer's context is the process, so the timer is dropped if the process object goes
    // first. After 120 s the group is killed, which leads to finished and a failure report.
    QTimer::singleShot(kTimeLimitMs, m_process, [this] {
        if (m_process->state() != QProcess::NotRunning && m_process->processId() > 0)
            ::kill(-pid_t(m_process->processId()), SIGKILL);
    });
}

void OfficeConverter::done(int exitCode, QProcess::ExitStatus status)
{
    // LibreOffice names the output after the source minus its last suffix: round.final.pptx
    // becomes round.final.pdf.
    const QString pdf = QDir(m_folder->path()).filePath(QFileInfo(m_source).completeBaseName() + QStringLiteral(".pdf"));
    if (status == QProcess::NormalExit && exitCode == 0 && QFileInfo(pdf).isFile() && QFileInfo(pdf).size() > 0) {
        emit finished(pdf);
        return;
    }
    // The merged stdout and stderr are shown, cut to 400 characters.
    const QString output = QString::fromLocal8Bit(m_process->readAll()).trimmed();
    emit failed(QStringLiteral("LibreOffice 没能把文档转换为 PDF：%1%2")
                    .arg(QFileInfo(m_source).fileName(), output.isEmpty() ? QString() : QStringLiteral("\n") + output.left(400)));
}
