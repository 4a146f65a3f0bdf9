#include "FontEffectsDialog.h"

#include "TitleLabel.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

FontEffectsDialog::FontEffectsDialog(Mode mode, QWidget *parent) : QDialog(parent), m_mode(mode)
{
    setWindowTitle(QStringLiteral("字体"));
    auto *layout = new QVBoxLayout(this);
    m_preview = new TitleLabel(this);
    m_preview->setMinimumSize(320, 80);
    layout->addWidget(m_preview);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void FontEffectsDialog::setAppearance(const LabelAppearance &appearance)
{
    m_appearance = appearance;
    m_preview->setAppearance(appearance);
}

LabelAppearance FontEffectsDialog::appearance() const
{
    return m_appearance;
}

void FontEffectsDialog::setFontChoice(const FontChoice &font)
{
    m_appearance.fontName = font.name;
    m_appearance.fontSize = font.pointSize;
    m_appearance.fontColor = font.color;
    m_appearance.fontStyle = font.style;
    m_preview->setAppearance(m_appearance);
}

FontChoice FontEffectsDialog::fontChoice() const
{
    return FontChoice{m_appearance.fontName, m_appearance.fontSize, m_appearance.fontColor, m_appearance.fontStyle};
}

void FontEffectsDialog::setSample(const QString &text, const QColor &background)
{
    m_preview->setText(text);
    m_preview->setEffectBackground(background);
}
