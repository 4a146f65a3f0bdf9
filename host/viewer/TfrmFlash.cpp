/*
 * Shows one document full screen in a frameless dialog that closes on certain keys, on a double
 * click, or when focus comes back after the window had lost it. FormCreate picks the kind and
 * either builds the view at once or, for office files, shows a waiting notice while an
 * OfficeConverter makes a PDF that then replaces it. Later failures go through fail, which warns
 * once and rejects; m_closing stops any report that arrives after closing began.
 */
#include "TfrmFlash.h"

#include "Dialogs.h"
#include "DocumentViewPlugin.h"
#include "DocumentViews.h"
#include "MediaPlugin.h"
#include "OfficeConverter.h"
#include "ViewerPlugins.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TfrmFlash::TfrmFlash(const QString &file, QWidget *parent) : QDialog(parent), m_file(file)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setToolTip(windowHint());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The whole screen, from its top-left corner.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->geometry());
    setWindowState(Qt::WindowFullScreen);
}

TfrmFlash::~TfrmFlash()
{
    // The filter was installed on the whole application in showEvent, so it must come off before
    // this object goes.
    qApp->removeEventFilter(this);
    // A conversion still under way ends here, before this window is taken apart, and tells it
    // nothing.
    m_closing = true;
    if (m_converter) {
        // Disconnecting first keeps the converter's destruction from reaching fail or createView.
        m_converter->disconnect(this);
        delete m_converter;
        m_converter = nullptr;
    }
}

bool TfrmFlash::FormCreate(QString *error)
{
    m_kind = documentKindOfFile(m_file);
    if (m_kind == DocumentKind::Office) {
        // A missing LibreOffice is reported here, before the window is shown; other conversion
        // failures arrive later through fail.
        if (OfficeConverter::program().isEmpty()) {
            *error = OfficeConverter::notInstalledMessage();
            return false;
        }
        auto *notice = new QLabel(QStringLiteral("正在转换文档，请稍候……\n%1").arg(QFileInfo(m_file).fileName()), this);
        notice->setAlignment(Qt::AlignCenter);
        QFont font = notice->font();
        font.setPixelSize(32);
        notice->setFont(font);
        setView(notice);
        m_converter = new OfficeConverter(this);
        connect(m_converter, &OfficeConverter::finished, this, [this](const QString &pdf) {
            QString why;
            // The converted file is shown as a PDF; the converter is kept, because its temporary
            // folder holds that file.
            if (!createView(pdf, DocumentKind::Pdf, &why))
                fail(why);
        });
        connect(m_converter, &OfficeConverter::failed, this, &TfrmFlash::fail);
        m_converter->start(m_file);
        return true;
    }
    return createView(m_file, m_kind, error);
}

bool TfrmFlash::createView(const QString &path, DocumentKind kind, QString *error)
{
    // A plugin may report a failure from inside its own call; the report is put off to the next
    // event-loop turn and dropped if the window no longer exists, so the window is never rejected
    // while a view is still being built.
    const auto failed = [self = QPointer<TfrmFlash>(this)](const QString &message) {
        if (self)
            QTimer::singleShot(0, self, [self, message] {
                if (self)
                    self->fail(message);
            });
    };
    QWidget *view = nullptr;
    switch (kind) {
    case DocumentKind::Web:
    case DocumentKind::Pdf: {
        DocumentViewPlugin *plugin =
            ViewerPlugins::plugin(kind == DocumentKind::Web ? QStringLiteral("web") : QStringLiteral("pdf"), error);
        if (plugin)
            view = plugin->createView(path, this, failed, error);
        break;
    }
    case DocumentKind::Picture: {
        auto *picture = new PictureView(this);
        if (picture->open(path, error))
            view = picture;
        else
            delete picture;
        break;
    }
    case DocumentKind::Text: view = createTextView(path, this, error); break;
    case DocumentKind::Markdown: view = createMarkdownView(path, this, error); break;
    case DocumentKind::Audio:
    case DocumentKind::Video: {
        if (MediaPlugin *media = ViewerPlugins::media(error))
            view = media->createView(kind == DocumentKind::Video, path, this, failed);
        break;
    }
    case DocumentKind::Office:
    case DocumentKind::Unknown: {
        // The message names the file's MIME description and type name.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        *error = QStringLiteral("无法显示文件“%1”：不支持这种文件类型（%2，%3）。")
                     .arg(QFileInfo(path).fileName(), type.comment(), type.name());
        break;
    }
    }
    if (!view)
        return false;
    setView(view);
    return true;
}

void TfrmFlash::setView(QWidget *view)
{
    if (m_view) {
        m_view->hide();
        // The old view, such as the conversion notice, is deleted on return to the event loop
        // rather than at once, since this can run inside a signal handler.
        m_view->deleteLater();
    }
    m_view = view;
    m_view->setToolTip(viewerHint());
    layout()->addWidget(m_view);
    // Before the window is shown, showEvent gives the focus instead.
    if (isVisible())
        m_view->setFocus(Qt::OtherFocusReason);
    emit viewReady();
}

void TfrmFlash::fail(const QString &message)
{
    // Only the first failure is shown; one arriving after closing began, or after hiding, shows
    // nothing.
    if (m_closing)
        return;
    m_closing = true;
    Dialogs::current().message(this, message, QStringLiteral("提示"), Dialogs::Icon::Warning, Dialogs::Ok);
    reject();
}

bool TfrmFlash::inside(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    // The application-wide filter sees every object's events; only this window and its descendant
    // widgets count.
    return widget && (widget == this || isAncestorOf(widget));
}

void TfrmFlash::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Keys are taken before the view sees them, wherever the focus is inside the window.
    qApp->installEventFilter(this);
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

void TfrmFlash::hideEvent(QHideEvent *event)
{
    m_closing = true;
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool TfrmFlash::eventFilter(QObject *watched, QEvent *event)
{
    if (!inside(watched))
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Alt+F4 is tested apart from the switch on the key, because it also needs its modifier.
        const bool altF4 = key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Escape:
            reject();
            return true;
        default:
            if (altF4) {
                reject();
                return true;
            }
            return false;
        }
    }
    case QEvent::MouseButtonDblClick:
        reject();
        return true;
    default:
        return false;
    }
}

void TfrmFlash::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // The first activation comes with the showing; focus coming back after the window had lost
    // it closes the viewer.
    if (isActiveWindow()) {
        // For example: the first activation on showing sets m_activated, the quiz master switches
        // to another window, which sets m_leftAfterShown, and switching back then rejects.
        if (m_leftAfterShown && !m_closing)
            reject();
        m_activated = true;
    } else if (m_activated && !m_closing) {
        m_leftAfterShown = true;
    }
}
