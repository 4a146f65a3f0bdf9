#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QSvgRenderer;

// A small status pane: a 16 x 16 picture from its image list and an optional caption.
// Image index -1 (or any index outside the list) shows no picture.
class GlyphPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kImageSize = 16;

    // images: resource paths of SVG drawings, in image-list order.
    explicit GlyphPane(const QStringList &images, QWidget *parent = nullptr);

    // Service running (0), service stopped (1).
    static QStringList imageList1();
    // Rush prepared (0), started (1), closed (2), stopped by a foul (3).
    static QStringList imageList2();

    int imageCount() const { return int(m_renderers.size()); }
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);

    QSize sizeHint() const override;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QList<QSvgRenderer *> m_renderers;
    int m_imageIndex = -1;
    QString m_caption;
};
