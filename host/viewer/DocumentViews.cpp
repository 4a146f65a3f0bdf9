#include "DocumentViews.h"

#include "TextCodec.h"

#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

bool readText(const QString &path, QString *text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("文件无法读取：%1（%2）").arg(path, file.errorString());
        return false;
    }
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
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PictureView::~PictureView() = default;

bool PictureView::open(const QString &path, QString *error)
{
    QImageReader reader(path);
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

// MediaView

MediaView::MediaView(bool video, QWidget *parent, std::function<void(const QString &)> failed)
    : QWidget(parent), m_failed(std::move(failed))
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_player->setLoops(1);
    if (video) {
        auto *screen = new QVideoWidget(this);
        m_player->setVideoOutput(screen);
        layout->addWidget(screen, 1);
    } else {
        auto *name = new QLabel(this);
        name->setObjectName(QStringLiteral("mediaName"));
        name->setAlignment(Qt::AlignCenter);
        QFont font = name->font();
        font.setPixelSize(36);
        name->setFont(font);
        layout->addWidget(name, 1);
    }

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(12, 6, 12, 12);
    m_play = new QToolButton(this);
    m_play->setFocusPolicy(Qt::NoFocus);
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setFocusPolicy(Qt::NoFocus);
    controls->addWidget(m_play);
    controls->addWidget(m_position, 1);
    layout->addLayout(controls);

    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) { m_position->setRange(0, int(ms)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!m_position->isSliderDown())
            m_position->setValue(int(ms));
    });
    connect(m_position, &QSlider::sliderMoved, m_player, [this](int ms) { m_player->setPosition(ms); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaView::updateControls);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        if (m_failedOnce || !m_failed)
            return;
        m_failedOnce = true;
        m_failed(QStringLiteral("无法播放：%1（%2）").arg(m_player->source().toLocalFile(), text));
    });
    updateControls();
}

MediaView::~MediaView()
{
    m_player->stop();
}

void MediaView::open(const QString &path)
{
    if (auto *name = findChild<QLabel *>(QStringLiteral("mediaName")))
        name->setText(QFileInfo(path).fileName());
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void MediaView::updateControls()
{
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_play->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
}
