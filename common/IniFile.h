#pragma once

#include <QString>

#include <stdexcept>

// A write that the file system refuses. Its message is shown by the program-wide error handler.
class IniWriteError : public std::runtime_error
{
public:
    explicit IniWriteError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A Windows INI file with the semantics of the profile interface that Rush.ini and client.ini
// were written for. Nothing is cached: every read goes to the file and every write reaches the
// disk at once, atomically: a write that cannot complete (a full disk, a quota, an I/O error)
// leaves the file exactly as it was and throws. Sections and keys match without regard to the
// case of A to Z.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }

    // The longest value that is read, in bytes of the file's encoding.
    static constexpr qsizetype kMaxValueBytes = 2047;

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Each write throws IniWriteError ("Unable to write to " + full path) when refused.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // Integer text as the profile readers take it: decimal, or hexadecimal after "$" or "0x".
    static bool parseInteger(const QString &text, int *value);

private:
    bool lookup(const QString &section, const QString &key, QString *value) const;

    QString m_path;
};
