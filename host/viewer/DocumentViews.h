#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMovie;
class QMediaPlayer;
class QAudioOutput;
class QSlider;
class QToolButton;

// The views of the document kinds that need no large component. Each open() returns false with
// *error set when the file cannot be shown.

// Plain text in a monospace font (Courier New 13 px where installed), GB18030 or UTF-8.
QWidget *createTextView(const QString &path, QWidget *parent, QString *error);

// Markdown, rendered; pictures it names are looked for beside the file.
QWidget *createMarkdownView(const QString &path, QWidget *parent, QString *error);

// A picture scaled to fit without distortion, centred on black; animated GIF and WebP play.
class PictureView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);
    ~PictureView() override;
    bool open(const QString &path, QString *error);
    bool animated() const { return m_movie != nullptr; }
    // The frame shown now.
    QImage frame() const;
    // Where the frame is drawn inside the view.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QMovie *m_movie = nullptr;
};

// Sound or video, played once from the start, with play/pause and a position bar.
class MediaView : public QWidget
{
    Q_OBJECT
public:
    // failed is told of an error found while playing.
    MediaView(bool video, QWidget *parent, std::function<void(const QString &)> failed);
    ~MediaView() override;
    void open(const QString &path);

    QMediaPlayer *player() const { return m_player; }
    QToolButton *playButton() const { return m_play; }
    QSlider *positionBar() const { return m_position; }

private:
    void updateControls();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QToolButton *m_play = nullptr;
    QSlider *m_position = nullptr;
    std::function<void(const QString &)> m_failed;
    bool m_failedOnce = false;
};
