/*
 * Shows a PDF one fitted page at a time. PdfViewPlugin makes a PdfPages view, which owns its
 * QPdfDocument, and loads the file into that document. The document is attached to the view only
 * after a load without error that yields at least one page. Otherwise the view is deleted, nullptr
 * is returned, and *error gets the reason and the path. PdfPages turns pages from the keyboard.
 */
#include "DocumentViewPlugin.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>

#include <algorithm>
#include <memory>

namespace {

// Gives the reason phrase used in the load-failure message. DataNotYetAvailable, Unknown and None
// have no phrase of their own and fall to the generic one at the end.
QString loadErrorText(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::FileNotFound: return QStringLiteral("文件不存在");
    case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("不是有效的 PDF 文件");
    case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("文件有密码保护");
    case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("文件的加密方式不受支持");
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::Unknown:
    case QPdfDocument::Error::None: break;
    }
    return QStringLiteral("无法读取");
}

// One page at a time, fitted to the screen; PageDown, PageUp and the arrow keys turn pages.
class PdfPages final : public QPdfView
{
public:
    // The view owns the document through a unique_ptr. It is destroyed after the destructor body
    // has detached it from the view.
    explicit PdfPages(QWidget *parent) : QPdfView(parent), m_document(std::make_unique<QPdfDocument>())
    {
        setPageMode(QPdfView::PageMode::SinglePage);
        setZoomMode(QPdfView::ZoomMode::FitInView);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
    }
    ~PdfPages() override
    {
        // The document tells the view of its closing: the view must let go of it first.
        setDocument(nullptr);
    }

    QPdfDocument *pdf() const { return m_document.get(); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        int step = 0;
        switch (event->key()) {
        case Qt::Key_PageDown:
        case Qt::Key_Down:
        case Qt::Key_Right: step = 1; break;
        case Qt::Key_PageUp:
        case Qt::Key_Up:
        case Qt::Key_Left: step = -1; break;
        // Home steps back by the current page and lands on 0. End steps to the last page: with 10
        // pages on page 3 the step is 9 - 3 = 6, giving page 9.
        case Qt::Key_Home: step = -pageNavigator()->currentPage(); break;
        case Qt::Key_End: step = document()->pageCount() - 1 - pageNavigator()->currentPage(); break;
        // Every other key gets QPdfView's own handling.
        default: QPdfView::keyPressEvent(event); return;
        }
        // Keeps the target within the pages: on page 0, PageUp gives -1, clamped to 0. The max(0,
        // ...) keeps the upper bound from dropping below the lower one for a document with no
        // pages.
        const int page = std::clamp(pageNavigator()->currentPage() + step, 0, std::max(0, document()->pageCount() - 1));
        pageNavigator()->jump(page, {}, 0);
        event->accept();
    }

private:
    std::unique_ptr<QPdfDocument> m_document;
};

} // namespace

class PdfViewPlugin final : public QObject, public DocumentViewPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID DocumentViewPlugin_iid)
    Q_INTERFACES(DocumentViewPlugin)

public:
    QWidget *createView(const QString &path, QWidget *parent, const std::function<void(const QString &)> &,
                        QString *error) override
    {
        auto *view = new PdfPages(parent);
        QPdfDocument *document = view->pdf();
        const QPdfDocument::Error loaded = document->load(path);
        // A load that reports no error but yields zero pages also counts as a failure. The message
        // then gives the no-pages phrase instead of a load reason.
        if (loaded != QPdfDocument::Error::None || document->pageCount() < 1) {
            if (error)
                *error = QStringLiteral("PDF 文档无法显示（%1）：%2")
                             .arg(loaded == QPdfDocument::Error::None ? QStringLiteral("没有页面") : loadErrorText(loaded), path);
            delete view;
            return nullptr;
        }
        // Attached only now, so a view that failed is deleted without ever having had the document
        // set.
        view->setDocument(document);
        return view;
    }
};

#include "PdfViewPlugin.moc"
