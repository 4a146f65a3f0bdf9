#pragma once

#include "Dialogs.h"
#include "LabelFont.h"

#include <QColor>
#include <QDialog>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGridLayout;
class QLabel;
class QSlider;
class QSpinBox;
class TitleLabel;

// A font dialog with face, size, colour and style in one place and, for a title label, the
// twenty text effects of a label and its texture picture, previewed by the renderer the title
// bar itself uses. In FontOnly mode only the font part is shown.
//
// The controls are the dialog's state: appearance() is read from them, and setAppearance()
// puts every field into them. Values a control cannot hold are brought into its range:
// - size: 1..1638 points, the sizes settingsFont draws;
// - colours: the low 24 bits (0x00BBGGRR), which are all the colour that is drawn;
// - Alpha, Blur, Spray, ShadowAlpha, ShadowBlur 0..100, Noise 0..255, Angle -360..360,
//   ShadowOffsetX/Y -20..20: the nearest end of the range, as the settings loader does;
// - GradualStyle outside 0..5 and TextureMode outside 0..3: 0, as the settings loader does.
// The face name is kept as given, installed or not (the preview then shows the face the
// system substitutes, as the title bar does).
//
// Colour and picture choices go through Dialogs::current(). Choosing a picture turns the
// texture on; clearing it leaves the texture setting as it is (with no picture the text is
// drawn in its colour or gradient).
class FontEffectsDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { FontOnly, FontAndEffects };

    explicit FontEffectsDialog(Mode mode, QWidget *parent = nullptr);
    ~FontEffectsDialog() override;

    Mode mode() const { return m_mode; }

    // The appearance edited (font, effects and texture picture); the controls follow it. In
    // FontOnly mode the effects and picture are not edited: they are handed back unchanged and
    // the preview shows the plain font.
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
    class ColorSwatch;

    QWidget *buildFontPart();
    QWidget *buildEffectsPart();
    QSpinBox *addSliderSpin(QGridLayout *grid, int row, const QString &label, const char *name, int min,
                            int max, const QString &suffix = QString());
    ColorSwatch *addSwatch(const char *name);
    QCheckBox *addCheck(const QString &text, const char *name);
    void choosePicture();
    void clearPicture();
    void showPicture();
    void updateEnabled();
    void changed();

    Mode m_mode;
    bool m_loading = false;
    // The effects and picture handed back untouched in FontOnly mode.
    LabelAppearance m_carried;
    QImage m_picture;
    QString m_lastPicturePath;

    TitleLabel *m_preview = nullptr;

    QFontComboBox *m_face = nullptr;
    QSpinBox *m_size = nullptr;
    ColorSwatch *m_color = nullptr;
    QCheckBox *m_bold = nullptr;
    QCheckBox *m_italic = nullptr;
    QCheckBox *m_underline = nullptr;
    QCheckBox *m_strikeOut = nullptr;

    QSpinBox *m_alpha = nullptr;
    QSpinBox *m_blur = nullptr;
    QSpinBox *m_noise = nullptr;
    QSpinBox *m_spray = nullptr;
    QSpinBox *m_angle = nullptr;
    QCheckBox *m_outline = nullptr;
    QCheckBox *m_horzMirror = nullptr;
    QCheckBox *m_vertMirror = nullptr;
    QCheckBox *m_shadow = nullptr;
    QSpinBox *m_shadowAlpha = nullptr;
    QSpinBox *m_shadowBlur = nullptr;
    ColorSwatch *m_shadowColor = nullptr;
    QSpinBox *m_shadowOffsetX = nullptr;
    QSpinBox *m_shadowOffsetY = nullptr;
    QCheckBox *m_gradual = nullptr;
    ColorSwatch *m_gradualStart = nullptr;
    ColorSwatch *m_gradualEnd = nullptr;
    QComboBox *m_gradualStyle = nullptr;
    QCheckBox *m_texture = nullptr;
    QComboBox *m_textureMode = nullptr;
    QAbstractButton *m_clearPicture = nullptr;
    QLabel *m_pictureInfo = nullptr;
    // The settings that only count while their effect is on, disabled while it is off.
    QWidget *m_shadowSettings = nullptr;
    QWidget *m_gradualSettings = nullptr;
    QWidget *m_textureSettings = nullptr;
};
