#pragma once

#include "Dialogs.h"
#include "LabelFont.h"

#include <QColor>
#include <QDialog>
#include <QString>

class TitleLabel;

// A font dialog with face, size, colour and style in one place and, for a title label, the
// twenty text effects of a label and its texture picture, previewed by the renderer the title
// bar itself uses. In FontOnly mode only the font part is shown.
class FontEffectsDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { FontOnly, FontAndEffects };

    explicit FontEffectsDialog(Mode mode, QWidget *parent = nullptr);

    // The appearance edited (font, effects and texture picture); the controls follow it.
    void setAppearance(const LabelAppearance &appearance);
    LabelAppearance appearance() const;

    // The font part alone, for FontOnly mode.
    void setFontChoice(const FontChoice &font);
    FontChoice fontChoice() const;

    // What the preview shows: the text and the background the effects are drawn over.
    void setSample(const QString &text, const QColor &background);

    // The preview, drawn as the title bar draws.
    TitleLabel *preview() const { return m_preview; }

private:
    Mode m_mode;
    LabelAppearance m_appearance;
    TitleLabel *m_preview = nullptr;
};
