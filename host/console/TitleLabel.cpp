/*
 * Keeps the title's text and appearance, and paints the text centred over the whole widget in the
 * font and colour that the appearance gives. Every setter stores its value and schedules a
 * repaint.
 */
#include "TitleLabel.h"

#include "SettingsFont.h"

#include <QPainter>

TitleLabel::TitleLabel(QWidget *parent) : QWidget(parent), m_effectBackground(166, 202, 240)
{
}

void TitleLabel::setText(const QString &text)
{
    // An unchanged text returns early, so repeated title updates cause no repaint.
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void TitleLabel::setAppearance(const LabelAppearance &appearance)
{
    m_appearance = appearance;
    update();
}

QFont TitleLabel::textFont() const
{
    return settingsFont(m_appearance.fontName, m_appearance.fontSize, m_appearance.fontStyle);
}

QColor TitleLabel::textColor() const
{
    return colorFromWin(m_appearance.fontColor);
}

void TitleLabel::setEffectBackground(const QColor &color)
{
    m_effectBackground = color;
    update();
}

void TitleLabel::paintEvent(QPaintEvent *)
{
    // With no text, nothing is drawn at all.
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(textFont());
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
