/*
 * Maps a file's MIME type name and suffix to the way the viewer shows it, and gives each kind a
 * Chinese name for messages. The checks run in a fixed order and the first match wins, so the more
 * specific kinds sit above the broad text/ prefix.
 */
#include "DocumentKind.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

namespace {

bool oneOf(const QString &value, std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        if (value == QLatin1String(n))
            return true;
    }
    return false;
}

} // namespace

DocumentKind documentKindOf(const QString &mimeName, const QString &rawSuffix)
{
    const QString suffix = rawSuffix.toLower();
    // Office formats first: several of them are zip or XML underneath.
    if (oneOf(suffix, {"doc", "docx", "ppt", "pptx", "pps", "ppsx", "odt", "odp", "ods", "rtf", "xls", "xlsx"}) ||
        mimeName.startsWith(QLatin1String("application/vnd.openxmlformats-officedocument.")) ||
        mimeName.startsWith(QLatin1String("application/vnd.oasis.opendocument.")) ||
        oneOf(mimeName, {"application/msword", "application/vnd.ms-powerpoint", "application/vnd.ms-excel",
                         "application/rtf", "text/rtf"}))
        return DocumentKind::Office;
    if (oneOf(mimeName, {"text/html", "application/xhtml+xml"}) || oneOf(suffix, {"html", "htm", "xhtml", "mht", "mhtml"}))
        return DocumentKind::Web;
    if (mimeName == QLatin1String("application/pdf") || suffix == QLatin1String("pdf"))
        return DocumentKind::Pdf;
    // This must come before the text/ prefix test, or text/markdown would become Text; a file
    // named notes.MD reported as text/plain is still Markdown by its suffix.
    if (mimeName == QLatin1String("text/markdown") || oneOf(suffix, {"md", "markdown"}))
        return DocumentKind::Markdown;
    if (mimeName.startsWith(QLatin1String("image/")))
        return DocumentKind::Picture;
    if (mimeName.startsWith(QLatin1String("audio/")))
        return DocumentKind::Audio;
    if (mimeName.startsWith(QLatin1String("video/")))
        return DocumentKind::Video;
    // application/x-zerosize is what QMimeDatabase reports for an empty file, so an empty file
    // opens as empty text.
    if (mimeName.startsWith(QLatin1String("text/")) || mimeName == QLatin1String("application/x-zerosize"))
        return DocumentKind::Text;
    return DocumentKind::Unknown;
}

DocumentKind documentKindOfFile(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    DocumentKind kind = documentKindOf(type.name(), QFileInfo(path).suffix());
    // Text in an encoding QMimeDatabase does not recognise (GB18030 without a marker) is still
    // text when its type descends from plain text.
    if (kind == DocumentKind::Unknown && type.inherits(QStringLiteral("text/plain")))
        kind = DocumentKind::Text;
    return kind;
}

QString documentKindName(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Web: return QStringLiteral("网页");
    case DocumentKind::Pdf: return QStringLiteral("PDF 文档");
    case DocumentKind::Picture: return QStringLiteral("图片");
    case DocumentKind::Text: return QStringLiteral("文本");
    case DocumentKind::Markdown: return QStringLiteral("Markdown 文档");
    case DocumentKind::Audio: return QStringLiteral("音频");
    case DocumentKind::Video: return QStringLiteral("视频");
    case DocumentKind::Office: return QStringLiteral("Office 文档");
    case DocumentKind::Unknown: break;
    }
    // Unknown breaks out of the switch to reach this name, as would any value outside the enum.
    return QStringLiteral("未知类型");
}
