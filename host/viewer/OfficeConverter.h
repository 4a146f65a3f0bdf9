#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Turns an office document into PDF with LibreOffice in headless mode, without blocking: the
// quiz master can leave the viewer while it works.
class OfficeConverter : public QObject
{
    Q_OBJECT
public:
    explicit OfficeConverter(QObject *parent = nullptr);
    ~OfficeConverter() override;

    // LibreOffice's program ("soffice" or "libreoffice" on the PATH), empty when not installed.
    static QString program();
    // What to say when it is not installed.
    static QString notInstalledMessage();

    // Starts the conversion; finished or failed follows.
    void start(const QString &path);

    static constexpr int kTimeLimitMs = 120'000;

signals:
    void finished(const QString &pdfPath);
    void failed(const QString &message);

private:
    void done(int exitCode, QProcess::ExitStatus status);

    QString m_source;
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess *m_process = nullptr;
};
