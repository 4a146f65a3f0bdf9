#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// One contestant light: a flat shape filled with its colour and the contestant number centred
// on it. It takes no mouse input, so the window's context menu works over it.
class LightWidget : public QWidget
{
    Q_OBJECT
public:
    enum Shape { Ellipse = 0, RoundRect = 1, Rectangle = 2, Star = 3, Diamond = 4 };

    explicit LightWidget(int number, QWidget *parent = nullptr);

    int number() const { return m_number; }

    Shape shape() const { return m_shape; }
    // Takes a shape code 0..4; any other value keeps the current shape.
    void setShape(int code);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QFont numberFont() const { return m_numberFont; }
    QColor textColor() const { return m_textColor; }
    void setNumberFont(const QFont &font, const QColor &textColor);

    // The thin ring in the colour of the contestant's team; an invalid colour for none.
    QColor ringColor() const { return m_ring; }
    void setRingColor(const QColor &color);

    // Corner rounding of the rounded-rectangle shape, as the diameter of the corner arc.
    int cornerRounding() const { return m_cornerRounding; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
    Shape m_shape = Diamond;
    QColor m_color = Qt::green;
    QFont m_numberFont;
    QColor m_textColor = Qt::black;
    QColor m_ring;
    int m_cornerRounding;
};
