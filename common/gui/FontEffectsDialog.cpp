/*
 * Builds a dialog whose controls edit a label's font and, in FontAndEffects mode, its text effects
 * and texture picture, with a TitleLabel preview redrawn on each edit. Every control reports edits
 * to changed(), which rebuilds the appearance from the controls through appearance() and hands it
 * to the preview. setAppearance() and setFontChoice() fill the controls while m_loading is set, so
 * the signals this causes do nothing until one changed() call at the end. In FontOnly mode the
 * effects controls are never built and stay null: setAppearance(), appearance(), updateEnabled()
 * and showPicture() check the mode or the pointer before touching them, and choosePicture() and
 * clearPicture() are reached only through buttons in the effects part.
 */
#include "FontEffectsDialog.h"

#include "SettingsFont.h"

#include "TitleLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Number of entries in the gradient direction combo box, which lists six directions; choiceIndex()
// uses it to reject stored values outside them.
constexpr int kGradualStyles = 6;
// Number of entries in the texture mode combo box, which lists four modes.
constexpr int kTextureModes = 4;

// All of a Windows colour value (0x00BBGGRR) that is drawn.
constexpr int kWinColorMask = 0x00FFFFFF;

// A combo box index for a stored choice: the choice when the box has it, else the first.
int choiceIndex(int value, int count)
{
    // Out-of-range stored values fall back to entry 0. For example, with count 6, a value of 3
    // selects entry 3, while 7 or -1 selects entry 0.
    return value >= 0 && value < count ? value : 0;
}

} // namespace

// A button showing a colour; a click asks the colour dialog for another one.
class FontEffectsDialog::ColorSwatch : public QToolButton
{
public:
    // The icon size fixes the swatch picture at 48 by 16 pixels; paint() runs once here so a new
    // swatch already shows colour 0.
    explicit ColorSwatch(QWidget *parent) : QToolButton(parent)
    {
        setIconSize(QSize(48, 16));
        connect(this, &QToolButton::clicked, this, &ColorSwatch::pick);
        paint();
    }

    // Windows colour value, low 24 bits only.
    int value() const { return m_value; }
    // Masking keeps only the drawn 24 bits, so setValue(0x12345678) stores 0x00345678. This does
    // not call onChanged: only a choice made through pick() does, so filling the dialog from
    // stored settings never reports an edit.
    void setValue(int value)
    {
        m_value = value & kWinColorMask;
        paint();
    }

    // Set by addSwatch() to forward edits to the dialog's changed(); pick() checks it before
    // calling, so an unset callback is simply skipped.
    std::function<void()> onChanged;

private:
    // A cancelled dialog or an invalid colour returns early, leaving the value and the preview
    // untouched.
    void pick()
    {
        // The colour dialog opens over the swatch's top-level window and starts from the current
        // colour.
        const std::optional<QColor> chosen = Dialogs::current().color(window(), colorFromWin(m_value));
        if (!chosen || !chosen->isValid())
            return;
        // setValue() masks and repaints before onChanged runs, so the dialog reads the new value
        // when it rebuilds the preview.
        setValue(winFromColor(*chosen));
        if (onChanged)
            onChanged();
    }

    // Redraws the icon and tooltip from m_value; setValue() calls it so the button always shows
    // the stored colour.
    void paint()
    {
        QPixmap pixmap(iconSize());
        pixmap.fill(colorFromWin(m_value));
        {
            // The painter lives in its own block so it has finished with the pixmap before the
            // pixmap becomes the icon.
            QPainter painter(&pixmap);
            painter.setPen(palette().color(QPalette::WindowText));
            // Shrinking the rectangle by one pixel on the right and bottom keeps the whole
            // one-pixel frame inside the pixmap.
            painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
        }
        setIcon(QIcon(pixmap));
        // The tooltip gives the red, green and blue parts of the same converted colour that fills
        // the icon.
        const QColor c = colorFromWin(m_value);
        setToolTip(QStringLiteral("红 %1，绿 %2，蓝 %3").arg(c.red()).arg(c.green()).arg(c.blue()));
    }

    int m_value = 0;
};

// Children are built in a set order: the preview first, then the font part, then the effects part
// in FontAndEffects mode only, then the buttons; setAppearance() comes last because it reads and
// fills all of them.
FontEffectsDialog::FontEffectsDialog(Mode mode, QWidget *parent) : QDialog(parent), m_mode(mode)
{
    setWindowTitle(mode == Mode::FontOnly ? QStringLiteral("字体") : QStringLiteral("标题字体与效果"));

    auto *layout = new QVBoxLayout(this);

    m_preview = new TitleLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    // Wide enough for a title at the title bar's own size; the whole dialog fits a 1024 x 768 screen.
    m_preview->setMinimumSize(mode == Mode::FontOnly ? 360 : 720, mode == Mode::FontOnly ? 90 : 100);
    m_preview->setAutoFillBackground(true);
    m_preview->setText(QStringLiteral("AaBb 字体 123"));
    // A stretch factor of 1 gives the preview any extra height when the dialog is resized.
    layout->addWidget(m_preview, 1);
    // Copies the preview's own effect background into its window palette, so the area around the
    // text matches the colour the effects are drawn over.
    setSample(m_preview->text(), m_preview->effectBackground());

    layout->addWidget(buildFontPart());
    if (mode == Mode::FontAndEffects)
        layout->addWidget(buildEffectsPart());

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("ok"));
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Fills every control from a default appearance, so the dialog starts from a defined state
    // even if the caller never calls setAppearance().
    setAppearance(LabelAppearance{});
}

FontEffectsDialog::~FontEffectsDialog() = default;

QCheckBox *FontEffectsDialog::addCheck(const QString &text, const char *name)
{
    auto *check = new QCheckBox(text, this);
    check->setObjectName(QLatin1String(name));
    // Every check box reports each toggle to changed(), including toggles made in code; m_loading
    // decides whether they count.
    connect(check, &QCheckBox::toggled, this, &FontEffectsDialog::changed);
    return check;
}

FontEffectsDialog::ColorSwatch *FontEffectsDialog::addSwatch(const char *name)
{
    auto *swatch = new ColorSwatch(this);
    swatch->setObjectName(QLatin1String(name));
    // The swatch reports only edits made through its colour dialog.
    swatch->onChanged = [this] { changed(); };
    return swatch;
}

// Adds a row made of a caption, a slider and a spin box that share one range, and returns the spin
// box, which holds the value. The range is set before any connection, so setting it calls nothing.
QSpinBox *FontEffectsDialog::addSliderSpin(QGridLayout *grid, int row, const QString &label, const char *name,
                                           int min, int max, const QString &suffix)
{
    auto *spin = new QSpinBox(this);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(min, max);
    spin->setSuffix(suffix);
    auto *slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QLatin1String(name) + QStringLiteral("Slider"));
    slider->setRange(min, max);
    // Each widget follows the other. The loop stops because each emits valueChanged only when its
    // value actually changes, so moving the slider to 40 sets the spin to 40, which sets the
    // slider to 40 again and emits nothing more.
    connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    // Only the spin box is wired to changed(), so a slider move updates the preview once, through
    // the spin box.
    connect(spin, &QSpinBox::valueChanged, this, &FontEffectsDialog::changed);
    auto *caption = new QLabel(label, this);
    caption->setBuddy(spin);
    grid->addWidget(caption, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(spin, row, 2);
    return spin;
}

QWidget *FontEffectsDialog::buildFontPart()
{
    auto *group = new QGroupBox(QStringLiteral("字体"), this);
    auto *form = new QFormLayout(group);

    m_face = new QFontComboBox(this);
    m_face->setObjectName(QStringLiteral("fontFace"));
    // Typed names count as they are; a name that is not installed is kept, not replaced.
    m_face->setInsertPolicy(QComboBox::NoInsert);
    // Both signals are wired: typing a face name changes the edit text, while picking from the
    // list changes the index.
    connect(m_face, &QComboBox::editTextChanged, this, &FontEffectsDialog::changed);
    connect(m_face, &QComboBox::currentIndexChanged, this, &FontEffectsDialog::changed);
    form->addRow(QStringLiteral("字体："), m_face);

    m_size = new QSpinBox(this);
    m_size->setObjectName(QStringLiteral("fontSize"));
    // Out-of-range sizes are brought to the nearest end of the range when set, as QSpinBox does
    // with any value.
    m_size->setRange(kMinSettingsPointSize, kMaxSettingsPointSize);
    m_size->setSuffix(QStringLiteral(" 磅"));
    connect(m_size, &QSpinBox::valueChanged, this, &FontEffectsDialog::changed);
    form->addRow(QStringLiteral("字号："), m_size);

    m_color = addSwatch("fontColor");
    form->addRow(QStringLiteral("颜色："), m_color);

    auto *styles = new QHBoxLayout;
    m_bold = addCheck(QStringLiteral("粗体"), "bold");
    m_italic = addCheck(QStringLiteral("斜体"), "italic");
    m_underline = addCheck(QStringLiteral("下划线"), "underline");
    m_strikeOut = addCheck(QStringLiteral("删除线"), "strikeOut");
    for (QCheckBox *check : {m_bold, m_italic, m_underline, m_strikeOut})
        styles->addWidget(check);
    styles->addStretch(1);
    form->addRow(QStringLiteral("字形："), styles);
    return group;
}

QWidget *FontEffectsDialog::buildEffectsPart()
{
    auto *part = new QWidget(this);
    part->setObjectName(QStringLiteral("effects"));
    auto *grid = new QGridLayout(part);
    grid->setContentsMargins(0, 0, 0, 0);

    // Text: opacity, the pixel effects, turning and mirroring.
    auto *text = new QGroupBox(QStringLiteral("文字"), part);
    auto *textGrid = new QGridLayout(text);
    // Rows 0 to 4 of the text group; the check boxes follow in row 5, spanning all three columns.
    m_alpha = addSliderSpin(textGrid, 0, QStringLiteral("不透明度："), "alpha", 0, 100, QStringLiteral(" %"));
    m_blur = addSliderSpin(textGrid, 1, QStringLiteral("模糊："), "blur", 0, 100);
    m_noise = addSliderSpin(textGrid, 2, QStringLiteral("杂点："), "noise", 0, 255);
    m_spray = addSliderSpin(textGrid, 3, QStringLiteral("喷溅："), "spray", 0, 100);
    m_angle = addSliderSpin(textGrid, 4, QStringLiteral("旋转："), "angle", -360, 360, QStringLiteral("°"));
    auto *textChecks = new QHBoxLayout;
    m_outline = addCheck(QStringLiteral("空心"), "outline");
    m_horzMirror = addCheck(QStringLiteral("水平翻转"), "horzMirror");
    m_vertMirror = addCheck(QStringLiteral("垂直翻转"), "vertMirror");
    for (QCheckBox *check : {m_outline, m_horzMirror, m_vertMirror})
        textChecks->addWidget(check);
    textChecks->addStretch(1);
    textGrid->addLayout(textChecks, 5, 0, 1, 3);
    // Extra height goes to the empty row 6, keeping the rows packed at the top.
    textGrid->setRowStretch(6, 1);
    grid->addWidget(text, 0, 0);

    // Shadow.
    auto *shadow = new QGroupBox(QStringLiteral("阴影"), part);
    auto *shadowLayout = new QVBoxLayout(shadow);
    m_shadow = addCheck(QStringLiteral("显示阴影"), "shadow");
    shadowLayout->addWidget(m_shadow);
    // The shadow, gradient and texture settings each sit in their own container, so
    // updateEnabled() can disable a whole group with one call.
    m_shadowSettings = new QWidget(shadow);
    auto *shadowGrid = new QGridLayout(m_shadowSettings);
    shadowGrid->setContentsMargins(0, 0, 0, 0);
    shadowGrid->addWidget(new QLabel(QStringLiteral("颜色："), this), 0, 0);
    m_shadowColor = addSwatch("shadowColor");
    shadowGrid->addWidget(m_shadowColor, 0, 1, 1, 2, Qt::AlignLeft);
    m_shadowAlpha = addSliderSpin(shadowGrid, 1, QStringLiteral("不透明度："), "shadowAlpha", 0, 100, QStringLiteral(" %"));
    m_shadowBlur = addSliderSpin(shadowGrid, 2, QStringLiteral("模糊："), "shadowBlur", 0, 100);
    m_shadowOffsetX = addSliderSpin(shadowGrid, 3, QStringLiteral("水平偏移："), "shadowOffsetX", -20, 20);
    m_shadowOffsetY = addSliderSpin(shadowGrid, 4, QStringLiteral("垂直偏移："), "shadowOffsetY", -20, 20);
    shadowLayout->addWidget(m_shadowSettings);
    grid->addWidget(shadow, 0, 1);

    // Colour gradient.
    auto *gradual = new QGroupBox(QStringLiteral("渐变"), part);
    auto *gradualLayout = new QVBoxLayout(gradual);
    m_gradual = addCheck(QStringLiteral("使用渐变色"), "gradual");
    gradualLayout->addWidget(m_gradual);
    // In the grid, the gradient goes below the shadow in column 1, and the texture goes below the
    // text group in column 0.
    m_gradualSettings = new QWidget(gradual);
    auto *gradualForm = new QFormLayout(m_gradualSettings);
    gradualForm->setContentsMargins(0, 0, 0, 0);
    m_gradualStart = addSwatch("gradualStartColor");
    gradualForm->addRow(QStringLiteral("起始颜色："), m_gradualStart);
    m_gradualEnd = addSwatch("gradualEndColor");
    gradualForm->addRow(QStringLiteral("结束颜色："), m_gradualEnd);
    m_gradualStyle = new QComboBox(this);
    m_gradualStyle->setObjectName(QStringLiteral("gradualStyle"));
    // In the order of the stored values 0..5.
    m_gradualStyle->addItems({QStringLiteral("从左到右"), QStringLiteral("从右到左"), QStringLiteral("从上到下"),
                              QStringLiteral("从下到上"), QStringLiteral("从中间到左右"),
                              QStringLiteral("从中间到上下")});
    connect(m_gradualStyle, &QComboBox::currentIndexChanged, this, &FontEffectsDialog::changed);
    gradualForm->addRow(QStringLiteral("方向："), m_gradualStyle);
    gradualLayout->addWidget(m_gradualSettings);
    gradualLayout->addStretch(1);
    grid->addWidget(gradual, 1, 1);

    // Texture fill.
    auto *texture = new QGroupBox(QStringLiteral("纹理"), part);
    auto *textureLayout = new QVBoxLayout(texture);
    m_texture = addCheck(QStringLiteral("使用纹理（优先于渐变色）"), "texture");
    textureLayout->addWidget(m_texture);
    m_textureSettings = new QWidget(texture);
    auto *textureForm = new QFormLayout(m_textureSettings);
    textureForm->setContentsMargins(0, 0, 0, 0);
    m_textureMode = new QComboBox(this);
    m_textureMode->setObjectName(QStringLiteral("textureMode"));
    // In the order of the stored values 0..3.
    m_textureMode->addItems(
        {QStringLiteral("平铺"), QStringLiteral("拉伸"), QStringLiteral("居中"), QStringLiteral("原始大小")});
    connect(m_textureMode, &QComboBox::currentIndexChanged, this, &FontEffectsDialog::changed);
    textureForm->addRow(QStringLiteral("方式："), m_textureMode);
    textureLayout->addWidget(m_textureSettings);
    auto *pictureRow = new QHBoxLayout;
    auto *choose = new QPushButton(QStringLiteral("选择图片…"), this);
    choose->setObjectName(QStringLiteral("choosePicture"));
    connect(choose, &QPushButton::clicked, this, &FontEffectsDialog::choosePicture);
    auto *clear = new QPushButton(QStringLiteral("清除图片"), this);
    clear->setObjectName(QStringLiteral("clearPicture"));
    connect(clear, &QPushButton::clicked, this, &FontEffectsDialog::clearPicture);
    // Kept so showPicture() can enable the clear button only while there is a picture.
    m_clearPicture = clear;
    pictureRow->addWidget(choose);
    pictureRow->addWidget(clear);
    pictureRow->addStretch(1);
    textureLayout->addLayout(pictureRow);
    m_pictureInfo = new QLabel(this);
    m_pictureInfo->setObjectName(QStringLiteral("pictureInfo"));
    textureLayout->addWidget(m_pictureInfo);
    textureLayout->addStretch(1);
    grid->addWidget(texture, 1, 0);

    return part;
}

// Fills every control from the appearance. The texture picture is held in m_picture, since it has
// no control of its own.
void FontEffectsDialog::setAppearance(const LabelAppearance &appearance)
{
    // Suppresses changed() while the controls are set one by one, so the preview is not rebuilt
    // from a half-filled dialog.
    m_loading = true;
    // Kept whole so that appearance() can return, in FontOnly mode, the effects and picture it was
    // handed.
    m_carried = appearance;
    // setFontChoice() saves and restores m_loading, so it stays set here, and its own closing
    // changed() returns at once.
    setFontChoice(FontChoice{appearance.fontName, appearance.fontSize, appearance.fontColor, appearance.fontStyle});
    if (m_mode == Mode::FontAndEffects) {
        const TextEffects &e = appearance.effects;
        m_alpha->setValue(e.alpha);
        m_blur->setValue(e.blur);
        m_noise->setValue(e.noise);
        m_spray->setValue(e.spray);
        m_angle->setValue(e.angle);
        m_outline->setChecked(e.outline);
        m_horzMirror->setChecked(e.horzMirror);
        m_vertMirror->setChecked(e.vertMirror);
        m_shadow->setChecked(e.shadow);
        m_shadowAlpha->setValue(e.shadowAlpha);
        m_shadowBlur->setValue(e.shadowBlur);
        m_shadowColor->setValue(e.shadowColor);
        m_shadowOffsetX->setValue(e.shadowOffsetX);
        m_shadowOffsetY->setValue(e.shadowOffsetY);
        m_gradual->setChecked(e.gradual);
        m_gradualStart->setValue(e.gradualStartColor);
        m_gradualEnd->setValue(e.gradualEndColor);
        // Stored values outside the listed entries select entry 0, as the settings loader does.
        m_gradualStyle->setCurrentIndex(choiceIndex(e.gradualStyle, kGradualStyles));
        m_texture->setChecked(e.texture);
        m_textureMode->setCurrentIndex(choiceIndex(e.textureMode, kTextureModes));
        // The picture is taken without any check; a null image shows as no picture.
        m_picture = appearance.texture;
        showPicture();
    }
    m_loading = false;
    // A single preview update and enable-state refresh once every control holds its new value.
    changed();
}

// Reads the appearance back from the controls, starting from the one last given to
// setAppearance().
LabelAppearance FontEffectsDialog::appearance() const
{
    // Starting from m_carried keeps every field the dialog has no control for, and in FontOnly
    // mode the effects and picture as given.
    LabelAppearance a = m_carried;
    const FontChoice font = fontChoice();
    a.fontName = font.name;
    a.fontSize = font.pointSize;
    a.fontColor = font.color;
    a.fontStyle = font.style;
    if (m_mode == Mode::FontAndEffects) {
        TextEffects &e = a.effects;
        e.alpha = m_alpha->value();
        e.blur = m_blur->value();
        e.noise = m_noise->value();
        e.spray = m_spray->value();
        e.angle = m_angle->value();
        e.outline = m_outline->isChecked();
        e.horzMirror = m_horzMirror->isChecked();
        e.vertMirror = m_vertMirror->isChecked();
        e.shadow = m_shadow->isChecked();
        e.shadowAlpha = m_shadowAlpha->value();
        e.shadowBlur = m_shadowBlur->value();
        e.shadowColor = m_shadowColor->value();
        e.shadowOffsetX = m_shadowOffsetX->value();
        e.shadowOffsetY = m_shadowOffsetY->value();
        e.gradual = m_gradual->isChecked();
        e.gradualStartColor = m_gradualStart->value();
        e.gradualEndColor = m_gradualEnd->value();
        // The index is stored as is; its entries are listed in the order of the stored values.
        e.gradualStyle = m_gradualStyle->currentIndex();
        e.texture = m_texture->isChecked();
        e.textureMode = m_textureMode->currentIndex();
        a.texture = m_picture;
    }
    return a;
}

void FontEffectsDialog::setFontChoice(const FontChoice &font)
{
    // The previous flag is restored rather than cleared, so a call from inside setAppearance()
    // does not end that call's loading early.
    const bool wasLoading = m_loading;
    m_loading = true;
    // Select the face in the list when it is there, then show the name exactly as given.
    const int index = m_face->findText(font.name);
    if (index >= 0)
        m_face->setCurrentIndex(index);
    // Setting the edit text after the index keeps the exact name given, even when it is not in the
    // list, and fontChoice() reads back this text.
    m_face->setEditText(font.name);
    m_size->setValue(font.pointSize);
    m_color->setValue(font.color);
    m_bold->setChecked(font.style.bold);
    m_italic->setChecked(font.style.italic);
    m_underline->setChecked(font.style.underline);
    m_strikeOut->setChecked(font.style.strikeOut);
    m_loading = wasLoading;
    // Returns at once when called from setAppearance(); called on its own, it updates the preview.
    changed();
}

// Builds the font part from the controls as they stand. The name is the combo box's current text,
// so a typed face name is returned as typed.
FontChoice FontEffectsDialog::fontChoice() const
{
    return FontChoice{m_face->currentText(), m_size->value(), m_color->value(),
                      FontStyle{m_bold->isChecked(), m_italic->isChecked(), m_underline->isChecked(),
                                m_strikeOut->isChecked()}};
}

// Sets the text and background shown in the preview only; the edited appearance is left unchanged.
void FontEffectsDialog::setSample(const QString &text, const QColor &background)
{
    m_preview->setText(text);
    m_preview->setEffectBackground(background);
    // The window colour is filled in because setAutoFillBackground() was turned on, so the whole
    // preview area is painted in the effect background.
    QPalette palette = m_preview->palette();
    palette.setColor(QPalette::Window, background);
    m_preview->setPalette(palette);
}

// Loads a picture file into m_picture. A failed read keeps the previous picture and shows a
// warning.
void FontEffectsDialog::choosePicture()
{
    const QString path =
        Dialogs::current().openFile(this, QStringLiteral("选择纹理图片"),
                                    QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"), m_lastPicturePath);
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    // Remembered before reading, so the next file dialog starts from this file even when it could
    // not be read.
    m_lastPicturePath = path;
    QImageReader reader(path);
    // Applies the orientation stored in the file, so the picture is drawn upright.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        Dialogs::current().message(this,
                                   QStringLiteral("无法读取图片“%1”：%2\n原来的图片保持不变。")
                                       .arg(QDir::toNativeSeparators(path), reader.errorString()),
                                   windowTitle(), Dialogs::Icon::Warning, Dialogs::Ok);
        return;
    }
    m_picture = picture;
    showPicture();
    // A picture just chosen is meant to be seen.
    m_texture->setChecked(true);
    // If the texture box was already checked, setChecked() emits nothing, so this call is what
    // updates the preview.
    changed();
}

void FontEffectsDialog::clearPicture()
{
    m_picture = QImage();
    // Without a picture there is no texture: left on, the picture kept on disk would come back
    // the next time the settings are read.
    m_texture->setChecked(false);
    // Runs after the check box change, whose toggle has already redrawn the preview without the
    // picture.
    showPicture();
    // Covers the case where the texture was already off, so setChecked() emitted nothing.
    changed();
}

// Shows the picture's size, or that there is none, and enables the clear button only while a
// picture is present. For example, a 640 by 480 picture shows 640 × 480 pixels.
void FontEffectsDialog::showPicture()
{
    // The info label exists only when the effects part was built.
    if (!m_pictureInfo)
        return;
    if (m_picture.isNull()) {
        m_pictureInfo->setText(QStringLiteral("无图片"));
        m_clearPicture->setEnabled(false);
        return;
    }
    m_pictureInfo->setText(QStringLiteral("图片：%1 × %2 像素").arg(m_picture.width()).arg(m_picture.height()));
    m_clearPicture->setEnabled(true);
}

// Enables each settings container only while its effect's check box is on; disabling a container
// disables everything inside it.
void FontEffectsDialog::updateEnabled()
{
    // The containers exist only in FontAndEffects mode.
    if (m_mode != Mode::FontAndEffects)
        return;
    m_shadowSettings->setEnabled(m_shadow->isChecked());
    m_gradualSettings->setEnabled(m_gradual->isChecked());
    m_textureSettings->setEnabled(m_texture->isChecked());
}

// The one place where control state reaches the preview. It runs after each edit, and once after
// each fill of the controls.
void FontEffectsDialog::changed()
{
    // Set while setAppearance() or setFontChoice() fills the controls, so each signal raised along
    // the way is ignored.
    if (m_loading)
        return;
    updateEnabled();
    LabelAppearance shown = appearance();
    if (m_mode == Mode::FontOnly) {
        // The fonts this mode edits are drawn plainly.
        shown.effects = TextEffects{};
        shown.texture = QImage();
    }
    // The preview takes a copy stripped of effects in FontOnly mode, while appearance() still
    // returns the carried values.
    m_preview->setAppearance(shown);
}
