#pragma once

#include "LabelFont.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// The main window's title bar: its text centred in the label's font. It holds the label's
// whole appearance (font, the twenty text effects and the texture picture) so that all of it
// survives a load from and a save to the settings file.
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
