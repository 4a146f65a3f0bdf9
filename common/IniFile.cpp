#include "IniFile.h"

#include "DurableWrite.h"
#include "Helpers.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <optional>

namespace IniFileParts {

struct Line
{
    QString text;
    QString eol; // "\r\n", "\n", "\r" or empty for a last line without one
};

struct Document
{
    // A new file is UTF-8 with a BOM, which no other encoding can be mistaken for.
    TextCodec::FileEncoding encoding = TextCodec::FileEncoding::Utf8Bom;
    QList<Line> lines;
    bool exists = false;
    // The file is there but could not be read whole: a write would lose what it holds.
    bool unreadable = false;
    bool asciiOnly = true; // no byte above 0x7F, so no encoding of its own yet
};

} // namespace IniFileParts

namespace {

using IniFileParts::Document;
using IniFileParts::Line;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}


bool sameName(const QString &a, const QString &b)
{
    return a.size() == b.size() && FoldLatinCase(a) == FoldLatinCase(b);
}

std::optional<QString> sectionName(const QString &line)
{
    const QString t = trimBlanks(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    qsizetype close = t.indexOf(u']', 1);
    if (close < 0)
        close = t.size();
    return trimBlanks(QStringView(t).mid(1, close - 1));
}

// A key line: the key and the position just after its "=".
bool keyLine(const QString &line, QString *key, qsizetype *valueStart)
{
    const QString t = trimBlanks(line);
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
        return false;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = trimBlanks(QStringView(line).left(eq));
    *valueStart = eq + 1;
    return true;
}

QString unquote(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

Document load(const QString &path)
{
    Document doc;
    QFile file(path);
    // A file this user may not read is not read; nor is one that nobody may read, also by a
    // program run by root, the way a file without its write mark is not written.
    const QFileInfo info(path);
    constexpr auto kAnyRead = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (info.exists() && (!info.isFile() || !info.isReadable() || !(info.permissions() & kAnyRead))) {
        doc.unreadable = true;
        return doc;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        doc.unreadable = info.exists();
        return doc;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        doc.unreadable = true;
        return doc;
    }
    doc.exists = true;
    doc.encoding = TextCodec::detectFileEncoding(bytes);
    doc.asciiOnly = TextCodec::isAscii(bytes);
    const QString text = TextCodec::decodeFile(bytes, doc.encoding);
    // Lines end in CR LF, LF or CR alone (as old Mac editors leave them).
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        Line line;
        line.text = text.mid(start, end - start);
        if (end == text.size()) {
            start = end;
        } else if (text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n') {
            line.eol = QStringLiteral("\r\n");
            start = end + 2;
        } else {
            line.eol = QString(text.at(end));
            start = end + 1;
        }
        doc.lines.append(line);
    }
    return doc;
}

QString lineEnding(const Document &doc)
{
    for (const Line &line : doc.lines) {
        if (!line.eol.isEmpty())
            return line.eol;
    }
    return QStringLiteral("\n");
}

// The first section of that name: the index of its header and the index after its last line.
bool findSection(const Document &doc, const QString &section, qsizetype *header, qsizetype *end)
{
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const auto name = sectionName(doc.lines.at(i).text);
        if (name && sameName(*name, section)) {
            *header = i;
            qsizetype j = i + 1;
            while (j < doc.lines.size() && !sectionName(doc.lines.at(j).text))
                ++j;
            *end = j;
            return true;
        }
    }
    return false;
}

// The bytes of the new text, in an encoding that the next read takes them for (see IniFile.h).
QByteArray encodeReadableAsWritten(const QString &text, const Document &doc)
{
    using TextCodec::FileEncoding;
    FileEncoding encoding = doc.encoding;
    if (encoding == FileEncoding::Utf8 && doc.asciiOnly && !TextCodec::isAscii(text))
        encoding = FileEncoding::Utf8Bom;
    QByteArray bytes = TextCodec::encodeFile(text, encoding);
    if (encoding != FileEncoding::Utf8Bom && TextCodec::decodeFile(bytes, TextCodec::detectFileEncoding(bytes)) != text)
        bytes = TextCodec::encodeFile(text, FileEncoding::Utf8Bom);
    return bytes;
}

[[noreturn]] void refuse(const QString &path)
{
    throw IniWriteError(QStringLiteral("Unable to write to ") + QFileInfo(path).absoluteFilePath());
}

// The read-only mark of a file or folder refuses writes, also for a program run by root.
bool markedReadOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

void save(const QString &path, const Document &doc)
{
    const QFileInfo info(path);
    if (markedReadOnly(path) || markedReadOnly(info.absolutePath()))
        refuse(path);
    QString text;
    for (const Line &line : doc.lines)
        text += line.text + line.eol;
    if (!writeFileDurably(path, encodeReadableAsWritten(text, doc)))
        refuse(path);
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

IniFile IniFile::snapshot() const
{
    IniFile copy(m_path);
    copy.m_snapshot = m_snapshot ? m_snapshot : std::make_shared<const Document>(load(m_path));
    return copy;
}

bool IniFile::lookup(const QString &rawSection, const QString &rawKey, QString *value) const
{
    // Names are taken without the blanks around them, as the file's own names are.
    const QString section = trimBlanks(rawSection);
    const QString key = trimBlanks(rawKey);
    std::optional<Document> loaded;
    if (!m_snapshot)
        loaded = load(m_path);
    const Document &doc = m_snapshot ? *m_snapshot : *loaded;
    qsizetype header = 0;
    qsizetype end = 0;
    if (!findSection(doc, section, &header, &end))
        return false;
    for (qsizetype i = header + 1; i < end; ++i) {
        const QString &text = doc.lines.at(i).text;
        QString name;
        qsizetype valueStart = 0;
        if (keyLine(text, &name, &valueStart) && sameName(name, key)) {
            const QString raw = unquote(trimBlanks(QStringView(text).mid(valueStart)));
            const auto enc = doc.encoding == TextCodec::FileEncoding::Gb18030
                                 ? TextCodec::FileEncoding::Gb18030
                                 : TextCodec::FileEncoding::Utf8;
            *value = TextCodec::leftBytes(raw, kMaxValueBytes, enc);
            return true;
        }
    }
    return false;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QString value;
    return lookup(section, key, &value) ? value : defaultValue;
}

bool IniFile::parseInteger(const QString &text, int *value)
{
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        const bool ok = c.unicode() < 128 && (base == 10 ? isdigit(c.unicode()) : isxdigit(c.unicode()));
        if (!ok)
            return false;
    }
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return false;
    qint64 result = 0;
    if (base == 16) {
        // Hexadecimal spans the 32 bits: $FFFFFFFF is -1, as colour values are stored.
        if (magnitude > 0xFFFFFFFFull)
            return false;
        result = static_cast<qint32>(static_cast<quint32>(magnitude));
        if (negative)
            result = -result;
    } else {
        if (magnitude > 2147483648ull)
            return false;
        result = negative ? -static_cast<qint64>(magnitude) : static_cast<qint64>(magnitude);
        if (result > 2147483647)
            return false;
    }
    *value = static_cast<int>(result);
    return true;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    QString text;
    int value = 0;
    if (lookup(section, key, &text) && parseInteger(text, &value))
        return value;
    return defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    QString text;
    int value = 0;
    if (lookup(section, key, &text) && parseInteger(text, &value))
        return value != 0;
    return defaultValue;
}

void IniFile::writeString(const QString &rawSection, const QString &rawKey, const QString &rawValue)
{
    const QString section = trimBlanks(rawSection);
    const QString key = trimBlanks(rawKey);
    // A line break inside a value would start a new line of the file.
    QString value = rawValue;
    value.replace(u'\r', u' ').replace(u'\n', u' ');

    // A snapshot reads back what it wrote, as the file now holds it.
    const auto store = [this](const Document &written) {
        save(m_path, written);
        if (m_snapshot)
            m_snapshot = std::make_shared<const Document>(load(m_path));
    };
    Document doc = load(m_path);
    if (doc.unreadable)
        throw IniWriteError(QStringLiteral("Unable to read ") + QFileInfo(m_path).absoluteFilePath() +
                            QStringLiteral(", so it is not written: its other settings would be lost"));
    const QString eol = lineEnding(doc);
    qsizetype header = 0;
    qsizetype end = 0;
    if (!findSection(doc, section, &header, &end)) {
        if (!doc.lines.isEmpty() && doc.lines.last().eol.isEmpty())
            doc.lines.last().eol = eol;
        doc.lines.append({QLatin1Char('[') + section + QLatin1Char(']'), eol});
        doc.lines.append({key + QLatin1Char('=') + value, eol});
        store(doc);
        return;
    }
    qsizetype lastContent = header;
    for (qsizetype i = header + 1; i < end; ++i) {
        Line &line = doc.lines[i];
        QString name;
        qsizetype valueStart = 0;
        if (keyLine(line.text, &name, &valueStart) && sameName(name, key)) {
            line.text = line.text.left(valueStart) + value;
            store(doc);
            return;
        }
        if (!trimBlanks(line.text).isEmpty())
            lastContent = i;
    }
    if (doc.lines[lastContent].eol.isEmpty())
        doc.lines[lastContent].eol = eol;
    doc.lines.insert(lastContent + 1, {key + QLatin1Char('=') + value, eol});
    store(doc);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
