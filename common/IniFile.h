#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

namespace IniFileParts {
struct Document;
}

// A write that the file system refuses. Its message is shown by the program-wide error handler.
class IniWriteError : public std::runtime_error
{
public:
    explicit IniWriteError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A Windows INI file with the semantics of the profile interface that Rush.ini and client.ini
// were written for. Nothing is cached: every read goes to the file (but see snapshot()) and every
// write reaches the disk at once, atomically: a write that cannot complete (a full disk, a quota,
// an I/O error) leaves the file exactly as it was and throws. A file that is there but cannot be
// read (not readable by this user or by anyone, not a plain file, a read error) reads as empty and
// is not written: the write throws rather than replace what it holds. Sections and keys match
// without regard to the case of A to Z.
//
// Encodings. A file is read as UTF-8 when it starts with a byte order mark; otherwise by its
// content, as TextCodec::detectFileEncoding says (UTF-8 when valid UTF-8, GB18030 when not, and
// GB18030 for the few files valid in both whose non-ASCII text reads as Chinese only in GB18030).
// Every write reads back exactly as written, the rest of the file included:
// - a new file is UTF-8 with a byte order mark;
// - a file keeps its encoding, its byte order mark and its line endings...
// - ...except an ASCII-only file without a byte order mark that receives its first non-ASCII
//   text: it has no encoding of its own yet and becomes UTF-8 with a byte order mark, which no
//   read can mistake;
// - ...and except a file whose new bytes, in its own encoding, would be read as the other one
//   (a GB18030 file whose non-ASCII bytes all happen to be valid UTF-8 and read as such, or a
//   UTF-8 file without a byte order mark whose text would read as Chinese in GB18030): it is
//   written as UTF-8 with a byte order mark, so that no text changes.
// A UTF-8 file without a byte order mark that holds only such ambiguous text (made by another
// editor; no write of ours leaves one) is read as GB18030.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }

    // The file as it is now, for a task that reads many settings at once (the title bar's
    // appearance, the rules of a rush): the snapshot's reads all come from this one reading, and
    // its writes reach the file as every write does and are read back by it. The file itself goes
    // on being read at every read. A snapshot of a snapshot is the same reading.
    IniFile snapshot() const;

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
    std::shared_ptr<const IniFileParts::Document> m_snapshot; // set in a snapshot only
};
