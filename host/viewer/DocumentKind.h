#pragma once

#include <QString>

// How a document is shown full screen.
enum class DocumentKind {
    Web,      // web pages, shown by a browser engine
    Pdf,      // PDF, page by page
    Picture,  // still or animated pictures
    Text,     // plain text
    Markdown, // Markdown, rendered
    Audio,    // sound, played once
    Video,    // video, played once
    Office,   // office documents, converted to PDF first
    Unknown,
};

// The kind of a document from its MIME type name (as QMimeDatabase gives it from the name and
// the content) and its file name suffix, for the types QMimeDatabase does not tell apart.
DocumentKind documentKindOf(const QString &mimeName, const QString &suffix);

// The kind of the file at path, from its name and content.
DocumentKind documentKindOfFile(const QString &path);

// The kind's name for messages.
QString documentKindName(DocumentKind kind);
