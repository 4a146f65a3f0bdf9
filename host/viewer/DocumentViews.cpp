/*
 * Builds the viewer widgets that need no plugin: plain text and Markdown views made in one call
 * from the file's decoded text, and a picture widget that is constructed first and then opened.
 * Both text views read through readText, which sets *error on failure, after which no widget is
 * made.
 */
#include "DocumentViews.h"

#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

bool readText(const QString &path, QString *text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("文件无法读取：%1（%2）").arg(path, file.errorString());
        return false;
    }
    // The whole file is read at once and its encoding is detected from those bytes before
    // decoding.
    const QByteArray bytes = file.readAll();
    *text = TextCodec::decodeFile(bytes, TextCodec::detectFileEncoding(bytes));
    return true;
}

} // namespace

QWidget *createTextView(const QString &path, QWidget *parent, QString *error)
{
    QString text;
    if (!readText(path, &text, error))
        return nullptr;
    auto *view = new QPlainTextEdit(parent);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(13);
    view->setFont(font);
    view->setFrameShape(QFrame::NoFrame);
    view->setReadOnly(true);
    view->setPlainText(text);
    return view;
}

QWidget *createMarkdownView(const QString &path, QWidget *parent, QString *error)
{
    QString text;
    if (!readText(path, &text, error))
        return nullptr;
    auto *view = new QTextBrowser(parent);
    view->setFrameShape(QFrame::NoFrame);
    // Links do nothing when clicked, so the rendered file stays on screen.
    view->setOpenLinks(false);
    view->setSearchPaths({QFileInfo(path).absolutePath()});
    QFont font = view->font();
    font.setPixelSize(24);
    view->setFont(font);
    view->setMarkdown(text);
    return view;
}

// PictureView

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills every pixel black first, so Qt need not clear the background beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PictureView::~PictureView() = default;

bool PictureView::open(const QString &path, QString *error)
{
    QImageReader reader(path);
    // An imageCount of 0 means the count is unknown, so only a format known to hold exactly one
    // frame skips the movie. A movie that cannot give a first frame is discarded and the file is
    // read as a still picture.
    if (reader.supportsAnimation() && reader.imageCount() != 1) {
        auto *movie = new QMovie(path, QByteArray(), this);
        if (movie->isValid() && movie->jumpToFrame(0) && !movie->currentImage().isNull()) {
            m_movie = movie;
            connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
            m_movie->start();
            return true;
        }
        delete movie;
    }
    m_image = reader.read();
    if (m_image.isNull()) {
        *error = QStringLiteral("图片无法显示：%1（%2）").arg(path, reader.errorString());
        return false;
    }
    return true;
}

QImage PictureView::frame() const
{
    return m_movie ? m_movie->currentImage() : m_image;
}

QRect PictureView::pictureRect() const
{
    const QImage image = frame();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // For example, an 800×600 picture in a 1920×1080 view scales to 1440×1080 and is placed at x
    // 240, y 0.
    const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage image = frame();
    if (image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), image);
}
