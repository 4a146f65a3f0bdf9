// IniFile over arbitrary files: reads, one write, and IniFile::parseInteger.
//
// Input: section NUL key NUL value NUL file bytes. With fewer than three NULs the whole input is
// the file, and the first section and key found in it (or fixed names) are written. An empty
// file part after three NULs means no file at all.
//
// Invariants:
// - reads: a key is either present (the same text whatever the default) or absent (the
//   default); a value fits in one line and in 2047 bytes of the file's encoding; readInteger
//   and readBool agree with parseInteger of readString.
// - a write changes one line (the key's value after its "=") or adds the key line (after the
//   section's last non-blank line, or with a new section header at the end), plus at most the
//   line ending of a last line that had none. Every other line is kept byte for byte when the
//   file's bytes survive decoding and encoding (valid UTF-8 or GB18030), and as text otherwise.
//   The next read sees exactly that text: the file keeps its encoding, or becomes UTF-8 with a
//   byte order mark (an ASCII-only file given non-ASCII text, or a file that its own encoding
//   would have had misread).
// - for a section and key that can be written as such (one line, no "=" in a key, no "]" in a
//   section, a key not starting with ";" or "[" once the blanks around it are taken off), every
//   other key keeps its value and the value reads back: line breaks become blanks; a value with leading or trailing blanks, in matching quotes or longer
//   than 2047 bytes reads back as part of itself.
// - a snapshot taken before the write reads what the file read then, before and after the write;
//   one taken after it reads what the file reads.
// - parseInteger: every int reads back from its decimal, "$" and "0x" forms; decimal and
//   hexadecimal texts agree with Qt's own conversion; anything else is refused.

#include "FuzzSupport.h"

#include "IniFile.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

using TextCodec::FileEncoding;

QString fuzzFilePath()
{
    // In memory where there is a tmpfs: every write syncs the file to disk.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/rush-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/rush-fuzz-XXXXXX"));
    FUZZ_CHECK(dir.isValid());
    return dir.filePath(QStringLiteral("fuzz.ini"));
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool hasBlankEnds(const QString &text)
{
    return !text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()));
}

bool sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a.at(i);
        QChar y = b.at(i);
        if (x >= u'A' && x <= u'Z')
            x = QChar(x.unicode() + 32);
        if (y >= u'A' && y <= u'Z')
            y = QChar(y.unicode() + 32);
        if (x != y)
            return false;
    }
    return true;
}

FileEncoding valueEncoding(FileEncoding file)
{
    return file == FileEncoding::Gb18030 ? FileEncoding::Gb18030 : FileEncoding::Utf8;
}

// Line-level helpers work on bytes and on text alike.
template <typename Text> Text lit(const char *s);
template <> QByteArray lit(const char *s)
{
    return QByteArray(s);
}
template <> QString lit(const char *s)
{
    return QString::fromLatin1(s);
}

// Lines with their terminators (CR LF, LF or CR alone), as bytes or as text.
template <typename Text> QList<Text> splitLines(const Text &text)
{
    QList<Text> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        const auto is = [&text](qsizetype i, char c) { return text.at(i) == QLatin1Char(c); };
        while (end < text.size() && !is(end, '\n') && !is(end, '\r'))
            ++end;
        if (end < text.size())
            end += (is(end, '\r') && end + 1 < text.size() && is(end + 1, '\n')) ? 2 : 1;
        lines.append(text.mid(start, end - start));
        start = end;
    }
    return lines;
}

template <typename Text> struct Change
{
    QList<Text> removed; // old lines that are not in the new file
    QList<Text> added;   // new lines that are not in the old file
};

template <typename Text> Change<Text> change(const QList<Text> &before, const QList<Text> &after)
{
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    return {before.mid(prefix, before.size() - prefix - suffix),
            after.mid(prefix, after.size() - prefix - suffix)};
}

template <typename Text> bool endsLine(const Text &line)
{
    return line.endsWith(lit<Text>("\n")) || line.endsWith(lit<Text>("\r"));
}

template <typename Text> Text lineEndOf(const Text &line)
{
    if (line.endsWith(lit<Text>("\r\n")))
        return lit<Text>("\r\n");
    if (endsLine(line))
        return line.right(1);
    return Text();
}

// The shape of a write: one line replaced in place, or one or two lines added (the key, or a
// header and the key), the line before them perhaps given the line ending it lacked.
template <typename Text> bool allowedShape(const Change<Text> &c)
{
    if (c.removed.isEmpty())
        return c.added.size() <= 2;
    if (c.removed.size() != 1)
        return false;
    const Text &old = c.removed.first();
    if (c.added.size() == 1) {
        // Replaced in place: the same text up to the first "=", the same line ending.
        const qsizetype eq = old.indexOf(lit<Text>("="));
        const Text lineEnd = lineEndOf(old);
        return eq >= 0 && c.added.first().startsWith(old.left(eq + 1)) && c.added.first().endsWith(lineEnd) &&
               endsLine(c.added.first()) == endsLine(old);
    }
    if (c.added.size() == 2 || c.added.size() == 3) {
        // A last line without a line ending gets one before the lines that follow it.
        const Text &first = c.added.first();
        return !endsLine(old) && first.startsWith(old) &&
               (first.mid(old.size()) == lit<Text>("\n") || first.mid(old.size()) == lit<Text>("\r\n") ||
                first.mid(old.size()) == lit<Text>("\r"));
    }
    return false;
}

QString withoutLineEnd(const QString &line)
{
    return line.left(line.size() - lineEndOf(line).size());
}

struct Pair
{
    QString section;
    QString key;
};

// Sections and keys named in the text, found by a plain reading of it.
QList<Pair> namesIn(const QString &text)
{
    QList<Pair> pairs;
    QString section;
    for (const QString &raw : splitLines(text)) {
        const QString line = trimBlanks(withoutLineEnd(raw));
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            section = trimBlanks(line.mid(1, close < 0 ? -1 : close - 1));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && !line.startsWith(u';'))
            pairs.append({section, trimBlanks(line.left(eq))});
        if (pairs.size() >= 8)
            break;
    }
    return pairs;
}

struct Read
{
    std::optional<QString> value;
    std::optional<int> integer;
};

Read readAndCheck(const IniFile &ini, const Pair &p, FileEncoding encoding)
{
    const QString defA = QStringLiteral("\x01 default a");
    const QString defB = QStringLiteral("\x02 default b");
    const QString a = ini.readString(p.section, p.key, defA);
    const QString b = ini.readString(p.section, p.key, defB);
    Read r;
    if (a == b) {
        r.value = a;
        FUZZ_CHECK(!a.contains(u'\n'));
        FUZZ_CHECK(TextCodec::encodeFile(a, valueEncoding(encoding)).size() <= IniFile::kMaxValueBytes);
    } else {
        FUZZ_CHECK(a == defA && b == defB);
    }
    int parsed = 0;
    if (r.value && IniFile::parseInteger(*r.value, &parsed))
        r.integer = parsed;
    const int i1 = ini.readInteger(p.section, p.key, 17);
    const int i2 = ini.readInteger(p.section, p.key, -17);
    FUZZ_CHECK(r.integer ? (i1 == *r.integer && i2 == *r.integer) : (i1 == 17 && i2 == -17));
    const bool b1 = ini.readBool(p.section, p.key, false);
    const bool b2 = ini.readBool(p.section, p.key, true);
    FUZZ_CHECK(r.integer ? (b1 == (*r.integer != 0) && b2 == b1) : (!b1 && b2));
    return r;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Names are taken without the blanks around them.
bool writableSection(const QString &s)
{
    return !s.contains(u'\n') && !s.contains(u'\r') && !s.contains(u']');
}

bool writableKey(const QString &raw)
{
    const QString k = trimBlanks(raw);
    return !k.contains(u'\n') && !k.contains(u'\r') && !k.contains(u'=') && !k.startsWith(u';') && !k.startsWith(u'[');
}

void checkWrite(const QString &path, const QByteArray &before, bool existed, const QString &section,
                const QString &key, const QString &value)
{
    const FileEncoding encoding = existed ? TextCodec::detectFileEncoding(before) : FileEncoding::Utf8;
    const QString oldText = TextCodec::decodeFile(before, encoding);
    const bool clean = writableSection(section) && writableKey(key);

    IniFile ini(path);
    QList<Pair> others = namesIn(oldText);
    others.append({QStringLiteral("QDServer"), QStringLiteral("Title")});
    QList<Read> oldReads;
    for (const Pair &p : others)
        oldReads.append(readAndCheck(ini, p, encoding));
    // A snapshot reads what the file reads at the time it is taken, and keeps reading it.
    const IniFile taken = ini.snapshot();
    const auto sameAsBefore = [&] {
        for (qsizetype i = 0; i < others.size(); ++i) {
            const Read r = readAndCheck(taken, others.at(i), encoding);
            FUZZ_CHECK(r.value == oldReads.at(i).value && r.integer == oldReads.at(i).integer);
        }
    };
    sameAsBefore();

    try {
        ini.writeString(section, key, value);
    } catch (const IniWriteError &) {
        FUZZ_CHECK(false); // a temporary folder always takes the write
    }
    sameAsBefore();
    const IniFile later = ini.snapshot();
    for (const Pair &p : others + QList<Pair>{{section, key}})
        FUZZ_CHECK(later.readString(p.section, p.key, QStringLiteral("\x01 missing")) ==
                   ini.readString(p.section, p.key, QStringLiteral("\x01 missing")));
    const QByteArray after = readFile(path);
    // What the next read makes of the file: it must be the old text with the one change.
    const FileEncoding newEncoding = TextCodec::detectFileEncoding(after);
    const QString newText = TextCodec::decodeFile(after, newEncoding);
    const auto asciiOnly = [](const QByteArray &b) {
        return std::all_of(b.cbegin(), b.cend(), [](char c) { return uchar(c) < 0x80; });
    };
    // An ASCII-only file reads the same in every encoding. Otherwise the encoding changes only
    // towards UTF-8 with a byte order mark: an ASCII-only file gets it with its first non-ASCII
    // text, any other file only where its own encoding would have been misread.
    if (existed && newEncoding != encoding && !asciiOnly(after)) {
        FUZZ_CHECK(newEncoding == FileEncoding::Utf8Bom);
        const QByteArray own = TextCodec::encodeFile(newText, encoding);
        FUZZ_CHECK((encoding == FileEncoding::Utf8 && asciiOnly(before)) ||
                   TextCodec::decodeFile(own, TextCodec::detectFileEncoding(own)) != newText);
    }

    QString written = value;
    written.replace(u'\r', u' ').replace(u'\n', u' ');
    // A section or key with a line break of its own spreads over several lines: no shape to check.
    if (section.contains(u'\n') || key.contains(u'\n') || section.contains(u'\r') || key.contains(u'\r'))
        return;

    // Every other line is kept: byte for byte when the bytes survive decoding, else as text.
    // A byte order mark stays where it is, in front of the first line.
    // A file that gained a byte order mark has it in front of the lines it kept.
    const bool sameBytes = newEncoding == encoding || encoding == FileEncoding::Utf8 || !existed;
    if (sameBytes && TextCodec::encodeFile(oldText, encoding) == before) {
        const qsizetype bom = encoding == FileEncoding::Utf8Bom ? 3 : 0;
        const qsizetype newBom = existed && newEncoding == FileEncoding::Utf8Bom ? 3 : 0;
        FUZZ_CHECK(after.left(bom) == before.left(bom));
        FUZZ_CHECK(allowedShape(change(splitLines(before.mid(bom)), splitLines(after.mid(newBom)))));
    }
    const Change<QString> text = change(splitLines(oldText), splitLines(newText));
    FUZZ_CHECK(allowedShape(text));
    if (!text.added.isEmpty()) {
        const QString keyLine = withoutLineEnd(text.added.last());
        if (text.removed.size() == 1 && text.added.size() == 1) {
            const QString old = withoutLineEnd(text.removed.first());
            FUZZ_CHECK(keyLine == old.left(old.indexOf(u'=') + 1) + written);
        } else {
            // Names are written without the blanks around them.
            FUZZ_CHECK(keyLine == trimBlanks(key) + u'=' + written);
            const qsizetype headers = text.added.size() - text.removed.size() - 1;
            if (headers == 1)
                FUZZ_CHECK(withoutLineEnd(text.added.at(text.added.size() - 2)) == u'[' + trimBlanks(section) + u']');
        }
    }

    if (!clean)
        return;
    const QString back = ini.readString(section, key, QStringLiteral("\x01 missing"));
    const bool quoted = written.size() >= 2 && (written.front() == u'"' || written.front() == u'\'') &&
                        written.back() == written.front();
    const bool fits =
        TextCodec::encodeFile(written, valueEncoding(encoding)).size() <= IniFile::kMaxValueBytes;
    if (!hasBlankEnds(written) && !quoted && fits)
        FUZZ_CHECK(back == written);
    else
        FUZZ_CHECK(written.contains(back));

    for (qsizetype i = 0; i < others.size(); ++i) {
        const Pair &p = others.at(i);
        // Names are taken without the blanks around them: " QDServer" is QDServer.
        if (sameName(trimBlanks(p.section), trimBlanks(section)) && sameName(trimBlanks(p.key), trimBlanks(key)))
            continue;
        FUZZ_CHECK(ini.readString(p.section, p.key, QStringLiteral("\x01 missing")) ==
                   oldReads.at(i).value.value_or(QStringLiteral("\x01 missing")));
    }
}

void checkParseInteger(const QByteArray &bytes)
{
    // Arbitrary text against Qt's conversion of the same digits.
    const QString text = QString::fromUtf8(bytes);
    int value = 0;
    const bool ok = IniFile::parseInteger(text, &value);
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.front() == u'-';
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    bool digitsOnly = !t.isEmpty();
    for (QChar c : t) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        digitsOnly = digitsOnly && (digit || (base == 16 && hex));
    }
    if (!digitsOnly) {
        FUZZ_CHECK(!ok);
        return;
    }
    QString significant = t;
    while (significant.size() > 1 && significant.front() == u'0')
        significant.remove(0, 1);
    if (significant.size() > 15)
        return; // beyond what qulonglong conversion settles without overflow questions
    bool qtOk = false;
    const qulonglong magnitude = significant.toULongLong(&qtOk, base);
    FUZZ_CHECK(qtOk);
    if (base == 10) {
        const qint64 expected = negative ? -qint64(magnitude) : qint64(magnitude);
        const bool inRange =
            expected >= std::numeric_limits<int>::min() && expected <= std::numeric_limits<int>::max();
        FUZZ_CHECK(ok == inRange);
        if (ok)
            FUZZ_CHECK(value == expected);
    } else {
        FUZZ_CHECK(ok == (magnitude <= 0xFFFFFFFFull));
        if (ok) {
            const auto bits = static_cast<qint32>(static_cast<quint32>(magnitude));
            FUZZ_CHECK(value == (negative ? static_cast<int>(0u - static_cast<quint32>(bits)) : bits));
        }
    }

    // Every int reads back from the forms it is written in.
    if (bytes.size() >= 4) {
        const int v = qFromBigEndian<qint32>(bytes.constData());
        const auto u = static_cast<quint32>(v);
        const QString forms[] = {
            QString::number(v),
            QStringLiteral(" \t") + QString::number(v) + QStringLiteral(" "),
            QStringLiteral("$") + QString::number(u, 16),
            QStringLiteral("0x") + QString::number(u, 16).toUpper(),
            QStringLiteral("0X") + QString::number(u, 16),
        };
        for (const QString &form : forms) {
            int back = v + 1;
            FUZZ_CHECK(IniFile::parseInteger(form, &back) && back == v);
        }
        if (v > 0) {
            int back = 0;
            FUZZ_CHECK(IniFile::parseInteger(QStringLiteral("+") + QString::number(v), &back) && back == v);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const QList<QByteArray> parts = Fuzz::fields(input, 4);
    const bool explicitNames = parts.size() == 4;
    const QByteArray file = explicitNames ? parts.at(3) : input;
    const bool existed = !explicitNames || !file.isEmpty();

    const QString path = fuzzFilePath();
    QFile::remove(path);
    if (existed) {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
    }

    QString section = QStringLiteral("QDServer");
    QString key = QStringLiteral("Title");
    QString value = QStringLiteral("v");
    if (explicitNames) {
        section = QString::fromUtf8(parts.at(0));
        key = QString::fromUtf8(parts.at(1));
        value = QString::fromUtf8(parts.at(2));
    } else {
        const QList<Pair> pairs = namesIn(TextCodec::decodeFile(file, TextCodec::detectFileEncoding(file)));
        if (!pairs.isEmpty()) {
            section = pairs.first().section;
            key = pairs.first().key;
        }
    }

    checkWrite(path, file, existed, section, key, value);
    checkParseInteger(explicitNames ? parts.at(2) : input.left(64));
    return 0;
}
