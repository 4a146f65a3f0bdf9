/*
 * MediaView plays one sound or video file through QMediaPlayer, with a play/pause button and a
 * position slider. The plugin builds it and opens the path at once, and also makes short cues from
 * QSoundEffect objects. The player's signals drive the controls: the duration sets the slider's
 * range, the position moves the slider, a drag seeks, and each state change swaps the button's
 * icon. Playback errors reach the caller's callback.
 */
#include "MediaPlugin.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QObject>
#include <QSlider>
#include <QSoundEffect>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

// Sound or video, played once from the start, with play/pause and a position bar.
class MediaView final : public QWidget
{
    Q_OBJECT
public:
    // failed is told of an error found while playing.
    MediaView(bool video, QWidget *parent, std::function<void(const QString &)> failed);
    ~MediaView() override;
    void open(const QString &path);

private:
    void updateControls();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QToolButton *m_play = nullptr;
    QSlider *m_position = nullptr;
    std::function<void(const QString &)> m_failed;
    // Set by the first error, so the failure callback runs at most once per view, however many
    // errors the player raises.
    bool m_failedOnce = false;
};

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
    // One loop: the file plays through once and stops at its end.
    m_player->setLoops(1);
    if (video) {
        auto *screen = new QVideoWidget(this);
        m_player->setVideoOutput(screen);
        layout->addWidget(screen, 1);
    } else {
        auto *name = new QLabel(this);
        // open() finds this label by its object name. A video view has no such label, so open()
        // only sets the source.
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
    // Neither control takes focus, so a key such as Space is not taken by the button or the
    // slider.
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
        // While the user holds the slider, position updates are skipped so they do not pull the
        // handle away from the drag.
        if (!m_position->isSliderDown())
            m_position->setValue(int(ms));
    });
    // sliderMoved fires only for a user drag, not for setValue, so the position updates above
    // cause no seek of their own.
    connect(m_position, &QSlider::sliderMoved, m_player, [this](int ms) { m_player->setPosition(ms); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaView::updateControls);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        if (m_failedOnce || !m_failed)
            return;
        m_failedOnce = true;
        // The message names the file from the player's current source, followed by the player's
        // error text.
        m_failed(QStringLiteral("无法播放：%1（%2）").arg(m_player->source().toLocalFile(), text));
    });
    updateControls();
}

MediaView::~MediaView()
{
    // Playback is stopped before QWidget's destructor deletes the player and audio output
    // children.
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

// Qt Multimedia behind the host's media interface.
class MediaViewPlugin final : public QObject, public MediaPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MediaPlugin_iid)
    Q_INTERFACES(MediaPlugin)

public:
    QWidget *createView(bool video, const QString &path, QWidget *parent,
                        const std::function<void(const QString &)> &failed) override
    {
        auto *view = new MediaView(video, parent, failed);
        view->open(path);
        return view;
    }

    // The cue is handed out as a plain QObject; playCue casts it back to QSoundEffect and ignores
    // any other object.
    QObject *createCue(QObject *parent) override { return new QSoundEffect(parent); }

    void playCue(QObject *cue, const QString &file) override
    {
        auto *effect = qobject_cast<QSoundEffect *>(cue);
        if (!effect)
            return;
        // Stopping first cuts a cue that is still sounding, so the new source starts from its
        // beginning.
        effect->stop();
        effect->setSource(QUrl::fromLocalFile(file));
        effect->play();
    }
};

#include "MediaViewPlugin.moc"
