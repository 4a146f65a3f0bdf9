#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>

class QWidget;

// A viewer for the kinds of document whose components are large (the web engine, the PDF
// engine): built as a plugin that the host loads only when such a document is opened, so that
// the host starts and runs without them.
class DocumentViewPlugin
{
public:
    virtual ~DocumentViewPlugin() = default;

    // Creates a view of the file inside parent. nullptr with *error set when the file cannot be
    // opened at once; a failure found later (a page that does not load) is told to failed, after
    // which the view may be destroyed.
    virtual QWidget *createView(const QString &path, QWidget *parent, const std::function<void(const QString &)> &failed,
                                QString *error) = 0;
};

#define DocumentViewPlugin_iid "rushbuzzer.DocumentViewPlugin/1.0"
Q_DECLARE_INTERFACE(DocumentViewPlugin, DocumentViewPlugin_iid)
