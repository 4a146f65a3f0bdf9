#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMovie;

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
