#pragma once

#include "LabelFont.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QString>
#include <QWidget>

// The main window's title bar: its text centred in the label's font, drawn with the label's
// text effects (opacity, blur, noise, spray, angle, outline, mirrors, shadow, colour gradient,
// texture). It holds the label's whole appearance so that all of it survives a load from and
// a save to the settings file.
class TitleLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TitleLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    const LabelAppearance &appearance() const { return m_appearance; }
    void setAppearance(const LabelAppearance &appearance);

    // The font and colour the text is drawn in, made from the appearance.
    QFont textFont() const;
    QColor textColor() const;

    // The outline of the text as it is placed on the label: centred, turned and mirrored.
    QPainterPath textPath() const;

    // Background colour of the text effects.
    QColor effectBackground() const { return m_effectBackground; }
    void setEffectBackground(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    LabelAppearance m_appearance;
    QColor m_effectBackground;
};
