/*
 * Checks the title font and effects dialog against the TitleLabel that draws the title bar: the
 * preview inside FontEffectsDialog must equal, pixel for pixel, a label drawn alone from the same
 * LabelAppearance. Controls are found by object name and driven by setControl, while the setters
 * table applies the same integer to an expected appearance, so one data row names a control, a
 * value and the field it must reach. Other cases round-trip settings through SaveLabelFont and
 * LoadLabelFont, check how stored values are brought into range, and answer colour and picture
 * requests through ScriptedDialogs. Font-only mode and the real Dialogs opening the dialog modally
 * are covered last.
 */
#include "FontEffectsDialog.h"
#include "IniFile.h"
#include "LabelFont.h"
#include "ScriptedDialogs.h"
#include "TitleLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

namespace {

// The dialog preview and the standalone title bar draw this same caption, so their images can be
// compared.
const QString kSample = QStringLiteral("Rush 抢答 F");
// Filled behind the text in both images; a different background alone would break every pixel
// comparison.
const QColor kBackground(230, 230, 230);
// Both images are grabbed at this fixed size, so QCOMPARE can compare them directly.
const QSize kPreviewSize(480, 140);
// initTestCase fails when this face is missing, since every pixel comparison draws with it.
const QString kFace = QStringLiteral("WenQuanYi Zen Hei");

// The base appearance of the preview tests: flags that switch effects on under the one changed.
enum Base { Plain = 0, WithShadow = 1, WithGradual = 2, WithTexture = 4 };

// Every setting the dialog edits, by the object name of its control, as an integer (colours as
// Windows colour values, flags as 0 or 1).
using Setter = std::function<void(LabelAppearance &, int)>;
// Built on first call and kept for the run; at() throws for a name not in the table, so a control
// without a setter stops the case.
const std::map<QString, Setter> &setters()
{
    static const std::map<QString, Setter> all = {
        {QStringLiteral("fontSize"), [](LabelAppearance &a, int v) { a.fontSize = v; }},
        {QStringLiteral("fontColor"), [](LabelAppearance &a, int v) { a.fontColor = v; }},
        {QStringLiteral("bold"), [](LabelAppearance &a, int v) { a.fontStyle.bold = v; }},
        {QStringLiteral("italic"), [](LabelAppearance &a, int v) { a.fontStyle.italic = v; }},
        {QStringLiteral("underline"), [](LabelAppearance &a, int v) { a.fontStyle.underline = v; }},
        {QStringLiteral("strikeOut"), [](LabelAppearance &a, int v) { a.fontStyle.strikeOut = v; }},
        {QStringLiteral("alpha"), [](LabelAppearance &a, int v) { a.effects.alpha = v; }},
        {QStringLiteral("blur"), [](LabelAppearance &a, int v) { a.effects.blur = v; }},
        {QStringLiteral("noise"), [](LabelAppearance &a, int v) { a.effects.noise = v; }},
        {QStringLiteral("spray"), [](LabelAppearance &a, int v) { a.effects.spray = v; }},
        {QStringLiteral("angle"), [](LabelAppearance &a, int v) { a.effects.angle = v; }},
        {QStringLiteral("outline"), [](LabelAppearance &a, int v) { a.effects.outline = v; }},
        {QStringLiteral("horzMirror"), [](LabelAppearance &a, int v) { a.effects.horzMirror = v; }},
        {QStringLiteral("vertMirror"), [](LabelAppearance &a, int v) { a.effects.vertMirror = v; }},
        {QStringLiteral("shadow"), [](LabelAppearance &a, int v) { a.effects.shadow = v; }},
        {QStringLiteral("shadowAlpha"), [](LabelAppearance &a, int v) { a.effects.shadowAlpha = v; }},
        {QStringLiteral("shadowBlur"), [](LabelAppearance &a, int v) { a.effects.shadowBlur = v; }},
        {QStringLiteral("shadowColor"), [](LabelAppearance &a, int v) { a.effects.shadowColor = v; }},
        {QStringLiteral("shadowOffsetX"), [](LabelAppearance &a, int v) { a.effects.shadowOffsetX = v; }},
        {QStringLiteral("shadowOffsetY"), [](LabelAppearance &a, int v) { a.effects.shadowOffsetY = v; }},
        {QStringLiteral("gradual"), [](LabelAppearance &a, int v) { a.effects.gradual = v; }},
        {QStringLiteral("gradualStartColor"), [](LabelAppearance &a, int v) { a.effects.gradualStartColor = v; }},
        {QStringLiteral("gradualEndColor"), [](LabelAppearance &a, int v) { a.effects.gradualEndColor = v; }},
        {QStringLiteral("gradualStyle"), [](LabelAppearance &a, int v) { a.effects.gradualStyle = v; }},
        {QStringLiteral("texture"), [](LabelAppearance &a, int v) { a.effects.texture = v; }},
        {QStringLiteral("textureMode"), [](LabelAppearance &a, int v) { a.effects.textureMode = v; }},
    };
    return all;
}

// The effect controls only, without the font ones; fontOnlyShowsNoEffects checks none of these is
// visible in font-only mode.
const QStringList kEffectNames = {
    QStringLiteral("alpha"), QStringLiteral("blur"), QStringLiteral("noise"), QStringLiteral("spray"),
    QStringLiteral("angle"), QStringLiteral("outline"), QStringLiteral("horzMirror"), QStringLiteral("vertMirror"),
    QStringLiteral("shadow"), QStringLiteral("shadowAlpha"), QStringLiteral("shadowBlur"),
    QStringLiteral("shadowColor"), QStringLiteral("shadowOffsetX"), QStringLiteral("shadowOffsetY"),
    QStringLiteral("gradual"), QStringLiteral("gradualStartColor"), QStringLiteral("gradualEndColor"),
    QStringLiteral("gradualStyle"), QStringLiteral("texture"), QStringLiteral("textureMode"),
};

// Red goes in the low byte, green in the next and blue in the third, alpha ignored: QColor(10, 20,
// 30) gives 0x1E140A.
int win(const QColor &c)
{
    return c.red() | c.green() << 8 | c.blue() << 16;
}

// A picture with no repeating pattern, so that each way of laying it shows differently.
QImage texturePicture(const QSize &size = QSize(37, 23))
{
    // Red follows x, green follows y and blue the product x·y; at (10, 5) in the default 37×23
    // picture that is red 2550/37 = 68, green 1275/23 = 55, blue 50.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / image.width(), y * 255 / image.height(), (x * y) % 256));
    return image;
}

// The starting point of every preview case: kFace at 40 points, no style, one effect flag per Base
// bit; a texture picture is always attached, so only the flag decides whether it shows.
LabelAppearance baseAppearance(int base)
{
    LabelAppearance a;
    a.fontName = kFace;
    a.fontSize = 40;
    a.fontColor = 0x800000; // navy
    a.fontStyle = FontStyle{};
    a.effects.shadow = base & WithShadow;
    a.effects.gradual = base & WithGradual;
    a.effects.texture = base & WithTexture;
    a.texture = texturePicture();
    return a;
}

QImage draw(TitleLabel &label)
{
    // The label is fixed to kPreviewSize before grabbing, so preview and standalone label render
    // at the same pixels.
    label.setFixedSize(kPreviewSize);
    return label.grab().toImage();
}

// The title bar as the audience sees it, drawn apart from any dialog.
QImage titleBar(const LabelAppearance &appearance)
{
    TitleLabel label;
    label.setText(kSample);
    label.setAppearance(appearance);
    // The Window colour is set to kBackground, the same colour effectsDialog hands to setSample,
    // so equal appearances give equal images.
    label.setAutoFillBackground(true);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, kBackground);
    label.setPalette(palette);
    return draw(label);
}

// Sets the control of that name as a person would: spin boxes and sliders to the value, check
// boxes on or off, combo boxes to that item, colour swatches clicked with that colour answered.
void setControl(FontEffectsDialog &dialog, ScriptedDialogs &scripted, const QString &name, int value)
{
    // The control is looked up by object name among all the dialog's descendants; a missing or
    // disabled one fails with its name printed.
    QWidget *w = dialog.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QVERIFY2(w->isEnabled(), qPrintable(name));
    if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        spin->setValue(value);
    } else if (auto *slider = qobject_cast<QSlider *>(w)) {
        slider->setValue(value);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // value is the item index; an index past the end fails instead of selecting nothing.
        QVERIFY(value < combo->count());
        combo->setCurrentIndex(value);
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        check->setChecked(value != 0);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        // The colour is queued as the answer before the click, converted from the packed value
        // with colorFromWin; an empty queue afterwards shows the click consumed it.
        scripted.colorAnswers.append(colorFromWin(value));
        button->click();
        QVERIFY2(scripted.colorAnswers.isEmpty(), qPrintable(name));
    } else {
        QFAIL(qPrintable(QStringLiteral("no way to set ") + name));
    }
}

std::unique_ptr<FontEffectsDialog> effectsDialog(const LabelAppearance &appearance)
{
    // Always the full mode, with kSample drawn on kBackground so the preview matches titleBar.
    auto dialog = std::make_unique<FontEffectsDialog>(FontEffectsDialog::Mode::FontAndEffects);
    dialog->setAppearance(appearance);
    dialog->setSample(kSample, kBackground);
    return dialog;
}

// Pictures are compared only by whether they are null and by size, not pixel by pixel.
void compareAppearance(const LabelAppearance &actual, const LabelAppearance &expected)
{
    QCOMPARE(actual.fontName, expected.fontName);
    QCOMPARE(actual.fontSize, expected.fontSize);
    QCOMPARE(actual.fontColor, expected.fontColor);
    QCOMPARE(actual.fontStyle, expected.fontStyle);
    QCOMPARE(actual.effects, expected.effects);
    QCOMPARE(actual.texture.isNull(), expected.texture.isNull());
    QCOMPARE(actual.texture.size(), expected.texture.size());
}

} // namespace

class TestFontEffects : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void captions();
    void previewDrawsAsTheTitleBar();
    void everySettingShowsInThePreview_data();
    void everySettingShowsInThePreview();
    void faceFromTheList();

    void everyControlSurvivesSaveAndLoad();
    void outOfRangeValues_data();
    void outOfRangeValues();
    void uninstalledFaceIsKept();

    void colourThroughTheSeam_data();
    void colourThroughTheSeam();
    void pictureChosen();
    void pictureChoiceCancelled();
    void unreadablePicture_data();
    void unreadablePicture();
    void pictureCleared();

    void fontOnlyShowsNoEffects();
    void fontOnlyRoundTrip_data();
    void fontOnlyRoundTrip();

    void realDialogsAcceptAndCancel();

private:
    QTemporaryDir m_config;
};

void TestFontEffects::initTestCase()
{
    // Texture pictures looked for in the per-user folder come from this run alone.
    QVERIFY(m_config.isValid());
    // Set before any dialog or label exists, so every later lookup of texture pictures uses this
    // run's folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QVERIFY(QFontDatabase::families().contains(kFace));
}

void TestFontEffects::captions()
{
    // A temporary dialog is enough to read the font-only title.
    QCOMPARE(FontEffectsDialog(FontEffectsDialog::Mode::FontOnly).windowTitle(), QStringLiteral("字体"));
    FontEffectsDialog dialog(FontEffectsDialog::Mode::FontAndEffects);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("标题字体与效果"));
    QCOMPARE(dialog.findChild<QAbstractButton *>(QStringLiteral("ok"))->text(), QStringLiteral("确定"));
    QCOMPARE(dialog.findChild<QAbstractButton *>(QStringLiteral("cancel"))->text(), QStringLiteral("取消"));
}

void TestFontEffects::previewDrawsAsTheTitleBar()
{
    // Three bases: nothing on, shadow with gradient, and texture alone, each compared against a
    // standalone title bar.
    for (int base : {int(Plain), WithShadow | WithGradual, int(WithTexture)}) {
        auto dialog = effectsDialog(baseAppearance(base));
        QCOMPARE(dialog->preview()->text(), kSample);
        QCOMPARE(draw(*dialog->preview()), titleBar(baseAppearance(base)));
    }
}

void TestFontEffects::everySettingShowsInThePreview_data()
{
    // Each row gives a control, the base that lets its change show (the preview must differ
    // afterwards) and the value to set.
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("value");

    QTest::newRow("alpha") << int(Plain) << "alpha" << 40;
    // Slider rows reach the same field as their spin box: the "Slider" suffix is removed before
    // the setter lookup.
    QTest::newRow("alpha by its slider") << int(Plain) << "alphaSlider" << 20;
    QTest::newRow("blur") << int(Plain) << "blur" << 30;
    QTest::newRow("noise") << int(Plain) << "noise" << 200;
    QTest::newRow("spray") << int(Plain) << "spray" << 50;
    QTest::newRow("angle") << int(Plain) << "angle" << 30;
    QTest::newRow("angle by its slider") << int(Plain) << "angleSlider" << -90;
    QTest::newRow("outline") << int(Plain) << "outline" << 1;
    QTest::newRow("horzMirror") << int(Plain) << "horzMirror" << 1;
    QTest::newRow("vertMirror") << int(Plain) << "vertMirror" << 1;
    QTest::newRow("shadow") << int(Plain) << "shadow" << 1;
    QTest::newRow("shadowAlpha") << int(WithShadow) << "shadowAlpha" << 20;
    QTest::newRow("shadowBlur") << int(WithShadow) << "shadowBlur" << 0;
    QTest::newRow("shadowColor") << int(WithShadow) << "shadowColor" << 0x0000FF;
    QTest::newRow("shadowOffsetX") << int(WithShadow) << "shadowOffsetX" << 12;
    QTest::newRow("shadowOffsetY") << int(WithShadow) << "shadowOffsetY" << -12;
    QTest::newRow("gradual") << int(Plain) << "gradual" << 1;
    QTest::newRow("gradualStartColor") << int(WithGradual) << "gradualStartColor" << 0x00FF00;
    QTest::newRow("gradualEndColor") << int(WithGradual) << "gradualEndColor" << 0xFF0000;
    for (int style = 1; style <= 5; ++style)
        QTest::addRow("gradualStyle %d", style) << int(WithGradual) << "gradualStyle" << style;
    QTest::newRow("texture") << int(Plain) << "texture" << 1;
    for (int mode = 1; mode <= 3; ++mode)
        QTest::addRow("textureMode %d", mode) << int(WithTexture) << "textureMode" << mode;

    QTest::newRow("fontSize") << int(Plain) << "fontSize" << 30;
    QTest::newRow("fontColor") << int(Plain) << "fontColor" << 0x0000FF;
    QTest::newRow("bold") << int(Plain) << "bold" << 1;
    QTest::newRow("italic") << int(Plain) << "italic" << 1;
    QTest::newRow("underline") << int(Plain) << "underline" << 1;
    QTest::newRow("strikeOut") << int(Plain) << "strikeOut" << 1;
}

// A change of any control is drawn at once, exactly as the title bar draws that setting.
void TestFontEffects::everySettingShowsInThePreview()
{
    QFETCH(int, base);
    QFETCH(QString, control);
    QFETCH(int, value);
    ScriptedDialogs scripted;
    auto dialog = effectsDialog(baseAppearance(base));
    const QImage before = draw(*dialog->preview());

    setControl(*dialog, scripted, control, value);
    // A failed check inside setControl returns only from that helper, so the case checks for a
    // recorded failure and stops here.
    if (QTest::currentTestFailed())
        return;

    LabelAppearance expected = baseAppearance(base);
    QString field = control;
    // alphaSlider becomes alpha, angleSlider becomes angle.
    field.remove(QStringLiteral("Slider"));
    setters().at(field)(expected, value);
    compareAppearance(dialog->appearance(), expected);
    const QImage after = draw(*dialog->preview());
    // The image must change, and must equal a standalone title bar drawn from the expected
    // appearance.
    QVERIFY(after != before);
    QCOMPARE(after, titleBar(expected));
}

void TestFontEffects::faceFromTheList()
{
    auto dialog = effectsDialog(baseAppearance(Plain));
    const QImage before = draw(*dialog->preview());
    auto *face = dialog->findChild<QFontComboBox *>(QStringLiteral("fontFace"));
    QVERIFY(face);
    const QString other = QStringLiteral("DejaVu Serif");
    // Choosing an item of the face list by its text must set fontName and redraw the preview.
    face->setCurrentIndex(face->findText(other));
    QCOMPARE(dialog->appearance().fontName, other);
    LabelAppearance expected = baseAppearance(Plain);
    expected.fontName = other;
    const QImage after = draw(*dialog->preview());
    QVERIFY(after != before);
    QCOMPARE(after, titleBar(expected));
}

void TestFontEffects::everyControlSurvivesSaveAndLoad()
{
    struct Change
    {
        // One change per setting, listed in the order of the setters table.
        const char *control;
        int value;
    };
    // Each value differs from the one the dialog starts with.
    const Change changes[] = {
        {"fontSize", 72},          {"fontColor", 0x3366CC},    {"bold", 0},
        {"italic", 1},             {"underline", 1},           {"strikeOut", 1},
        {"alpha", 55},             {"blur", 7},                {"noise", 99},
        {"spray", 13},             {"angle", -45},             {"outline", 1},
        {"horzMirror", 1},         {"vertMirror", 1},          {"shadow", 1},
        {"shadowAlpha", 33},       {"shadowBlur", 11},         {"shadowColor", 0x123456},
        {"shadowOffsetX", -7},     {"shadowOffsetY", 9},       {"gradual", 1},
        {"gradualStartColor", 0x0A0B0C}, {"gradualEndColor", 0xC0B0A0}, {"gradualStyle", 4},
        {"texture", 1},            {"textureMode", 2},
    };
    QTemporaryDir dir;
    const QString pictureFile = dir.filePath(QStringLiteral("wood.png"));
    // A 64×40 picture saved as PNG, for the scripted file dialog to return.
    const QImage picture = texturePicture(QSize(64, 40));
    QVERIFY(picture.save(pictureFile));

    ScriptedDialogs scripted;
    FontEffectsDialog dialog(FontEffectsDialog::Mode::FontAndEffects);
    const LabelAppearance initial = dialog.appearance();
    // The dialog must not start on kFace or with a picture, or setting them later would prove
    // nothing.
    QVERIFY(initial.fontName != kFace);
    QVERIFY(initial.texture.isNull());

    LabelAppearance expected = initial;
    int changed = 0;
    for (const Change &c : changes) {
        const QString name = QLatin1String(c.control);
        setControl(dialog, scripted, name, c.value);
        // Stops on a failure recorded inside setControl, as in everySettingShowsInThePreview.
        if (QTest::currentTestFailed())
            return;
        setters().at(name)(expected, c.value);
        ++changed;
    }
    // With one entry per setting, a count equal to the table's size keeps the change list in step
    // when a setter is added.
    QCOMPARE(changed, int(setters().size())); // no setting left out
    QVERIFY(!(initial.effects == expected.effects));
    // The face is typed into the combo's edit text rather than picked from the list.
    dialog.findChild<QComboBox *>(QStringLiteral("fontFace"))->setEditText(kFace);
    expected.fontName = kFace;
    // The picture arrives through the scripted file answer; the expected picture is the saved one,
    // compared by size.
    scripted.fileAnswers.append(pictureFile);
    dialog.findChild<QAbstractButton *>(QStringLiteral("choosePicture"))->click();
    expected.texture = picture;
    dialog.findChild<QAbstractButton *>(QStringLiteral("ok"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // No message was shown, so the picture loaded without a warning.
    QVERIFY(scripted.shown.isEmpty());

    const LabelAppearance accepted = dialog.appearance();
    compareAppearance(accepted, expected);

    // The section name carries the process id, so the texture files named after it belong to this
    // run.
    const QString section = QStringLiteral("FontEffectsTest%1").arg(QCoreApplication::applicationPid());
    // The picture goes beside the program when its folder can be written: take it away again.
    const auto removePicture = qScopeGuard([&] {
        QFile::remove(labelTexturePath(section, true));
        QFile::remove(labelTexturePath(section, false));
    });
    IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
    // Saved and loaded through the same IniFile; what comes back must match what the dialog
    // accepted.
    SaveLabelFont(ini, accepted, section);
    LabelAppearance loaded;
    LoadLabelFont(ini, loaded, section);
    compareAppearance(loaded, expected);
}

void TestFontEffects::outOfRangeValues_data()
{
    // given goes into the appearance, held must come out; likeTheLoader rows are also written to
    // an ini file and read with LoadLabelFont, which must bring them into range the same way. As
    // the rows show, alpha, blur and shadowAlpha top out at 100, noise at 255, angle spans −360 to
    // 360 and the offsets −20 to 20, while gradualStyle above 5 and textureMode above 3, or either
    // below 0, fall back to 0.
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("likeTheLoader");

    QTest::newRow("alpha above") << "alpha" << 101 << 100 << true;
    QTest::newRow("alpha below") << "alpha" << -1 << 0 << true;
    QTest::newRow("alpha 0 kept") << "alpha" << 0 << 0 << true;
    QTest::newRow("blur above") << "blur" << 1000 << 100 << true;
    QTest::newRow("noise above") << "noise" << 256 << 255 << true;
    QTest::newRow("noise 255 kept") << "noise" << 255 << 255 << true;
    QTest::newRow("spray below") << "spray" << -3 << 0 << true;
    QTest::newRow("angle above") << "angle" << 361 << 360 << true;
    QTest::newRow("angle below") << "angle" << -400 << -360 << true;
    QTest::newRow("angle -360 kept") << "angle" << -360 << -360 << true;
    QTest::newRow("shadowAlpha above") << "shadowAlpha" << 200 << 100 << true;
    QTest::newRow("shadowBlur below") << "shadowBlur" << -5 << 0 << true;
    QTest::newRow("shadowOffsetX above") << "shadowOffsetX" << 21 << 20 << true;
    QTest::newRow("shadowOffsetY below") << "shadowOffsetY" << -21 << -20 << true;
    QTest::newRow("shadowOffsetY -20 kept") << "shadowOffsetY" << -20 << -20 << true;
    QTest::newRow("gradualStyle above") << "gradualStyle" << 6 << 0 << true;
    QTest::newRow("gradualStyle below") << "gradualStyle" << -1 << 0 << true;
    QTest::newRow("gradualStyle 5 kept") << "gradualStyle" << 5 << 5 << true;
    QTest::newRow("textureMode above") << "textureMode" << 4 << 0 << true;
    QTest::newRow("textureMode below") << "textureMode" << -2 << 0 << true;
    QTest::newRow("textureMode 3 kept") << "textureMode" << 3 << 3 << true;
    // Font rows touch only the dialog: size 0 becomes 1 and 2000 becomes 1638; colours keep their
    // low 24 bits, so 0x01FFFFFF and -1 both give 0xFFFFFF and 0x80000005 gives 5.
    QTest::newRow("fontSize 0") << "fontSize" << 0 << 1 << false;
    QTest::newRow("fontSize above drawn sizes") << "fontSize" << 2000 << 1638 << false;
    QTest::newRow("fontSize 1638 kept") << "fontSize" << 1638 << 1638 << false;
    QTest::newRow("fontColor high byte") << "fontColor" << 0x01FFFFFF << 0xFFFFFF << false;
    QTest::newRow("shadowColor -1") << "shadowColor" << -1 << 0xFFFFFF << false;
    QTest::newRow("gradualStartColor system colour") << "gradualStartColor" << int(0x80000005) << 5 << false;
    QTest::newRow("gradualEndColor kept") << "gradualEndColor" << 0xABCDEF << 0xABCDEF << false;
}

// Values the controls cannot hold come back in range; the effects as the settings loader
// brings them, so that a setting reads the same from the file and from the dialog.
void TestFontEffects::outOfRangeValues()
{
    QFETCH(QString, field);
    QFETCH(int, given);
    QFETCH(int, held);
    QFETCH(bool, likeTheLoader);

    // The given and expected appearances start from the same base, so only the one field differs
    // between them.
    LabelAppearance in = baseAppearance(WithShadow | WithGradual);
    setters().at(field)(in, given);
    LabelAppearance expected = baseAppearance(WithShadow | WithGradual);
    setters().at(field)(expected, held);
    compareAppearance(effectsDialog(in)->appearance(), expected);

    if (likeTheLoader) {
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Rush.ini")));
        // The ini key is the field name with a capital first letter: shadowAlpha is written as
        // ShadowAlpha.
        const QString key = field.left(1).toUpper() + field.mid(1);
        ini.writeInteger(QStringLiteral("Titlebar"), key, given);
        LabelAppearance loaded = baseAppearance(WithShadow | WithGradual);
        loaded.effects.texture = false;
        LoadLabelFont(ini, loaded, QStringLiteral("Titlebar"));
        // Only effects are compared here, since every likeTheLoader row sets an effect field.
        QCOMPARE(loaded.effects, expected.effects);
    }
}

void TestFontEffects::uninstalledFaceIsKept()
{
    // A name not in the font list, an unknown name and no name at all must each be shown and
    // returned unchanged.
    for (const QString &name : {QStringLiteral("楷体_GB2312"), QStringLiteral("No Such Face"), QString()}) {
        LabelAppearance in = baseAppearance(Plain);
        in.fontName = name;
        auto dialog = effectsDialog(in);
        QCOMPARE(dialog->appearance().fontName, name);
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("fontFace"))->currentText(), name);
    }
}

void TestFontEffects::colourThroughTheSeam_data()
{
    // Every swatch runs twice, once with a colour queued as the answer and once with none, which
    // the dialog must take as a cancel.
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("answered");
    struct Swatch
    {
        const char *name;
        int initial;
        int base; // what makes the colour seen
    };
    const Swatch swatches[] = {
        {"fontColor", 0x010203, Plain},
        {"shadowColor", 0x040506, WithShadow},
        {"gradualStartColor", 0x0708090A, WithGradual}, // drawn as 0x08090A
        {"gradualEndColor", 0x0B0C0D, WithGradual},
    };
    for (const Swatch &s : swatches) {
        QTest::addRow("%s chosen", s.name) << QString::fromLatin1(s.name) << s.initial << s.base << true;
        QTest::addRow("%s cancelled", s.name) << QString::fromLatin1(s.name) << s.initial << s.base << false;
    }
}

void TestFontEffects::colourThroughTheSeam()
{
    QFETCH(QString, control);
    QFETCH(int, initial);
    QFETCH(int, base);
    QFETCH(bool, answered);
    ScriptedDialogs scripted;
    LabelAppearance in = baseAppearance(base);
    setters().at(control)(in, initial);
    auto dialog = effectsDialog(in);
    const LabelAppearance before = dialog->appearance();
    const QImage beforeImage = draw(*dialog->preview());

    const QColor chosen(10, 20, 30, 128); // the colour's transparency is no part of the setting
    if (answered)
        scripted.colorAnswers.append(chosen);
    dialog->findChild<QAbstractButton *>(control)->click();

    // The swatch asks exactly once, offering the current colour converted with colorFromWin.
    QCOMPARE(scripted.colorsAsked.size(), 1);
    QCOMPARE(scripted.colorsAsked.first(), colorFromWin(initial));
    LabelAppearance expected = before;
    if (answered)
        setters().at(control)(expected, win(chosen));
    compareAppearance(dialog->appearance(), expected);
    // The preview changes exactly when a colour was answered.
    QCOMPARE(draw(*dialog->preview()) != beforeImage, answered);
}

void TestFontEffects::pictureChosen()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.png"));
    const QString second = dir.filePath(QStringLiteral("second.bmp"));
    QVERIFY(texturePicture(QSize(20, 10)).save(first));
    QVERIFY(texturePicture(QSize(30, 15)).save(second));

    ScriptedDialogs scripted;
    auto dialog = effectsDialog(baseAppearance(Plain));
    const QImage before = draw(*dialog->preview());
    // Two answers queued for two clicks; the first click takes first.png.
    scripted.fileAnswers = {first, second};
    auto *choose = dialog->findChild<QAbstractButton *>(QStringLiteral("choosePicture"));
    choose->click();
    QCOMPARE(scripted.filesAsked.size(), 1);
    QCOMPARE(scripted.filesAsked[0].filter, QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    QCOMPARE(dialog->appearance().texture.size(), QSize(20, 10));
    QVERIFY(dialog->appearance().effects.texture); // a chosen picture is shown at once
    QVERIFY(draw(*dialog->preview()) != before);

    // The second request starts at the first picture's path, so the last choice is remembered.
    choose->click();
    QCOMPARE(scripted.filesAsked[1].startPath, first);
    QCOMPARE(dialog->appearance().texture.size(), QSize(30, 15));
    QVERIFY(scripted.shown.isEmpty());
}

void TestFontEffects::pictureChoiceCancelled()
{
    ScriptedDialogs scripted;
    // A picture is present but the texture flag is off, so a cancelled choice must leave both as
    // they were.
    LabelAppearance in = baseAppearance(Plain);
    in.texture = texturePicture(QSize(11, 7));
    auto dialog = effectsDialog(in);
    dialog->findChild<QAbstractButton *>(QStringLiteral("choosePicture"))->click();
    QCOMPARE(scripted.filesAsked.size(), 1);
    QVERIFY(scripted.shown.isEmpty());
    QCOMPARE(dialog->appearance().texture, in.texture);
    QVERIFY(!dialog->appearance().effects.texture);
}

void TestFontEffects::unreadablePicture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    // Four ways a picture can fail: bytes that are no picture, an empty file, a file cut short
    // after 16 bytes, and a path with no file.
    QTest::newRow("not a picture") << "broken.png" << true << QByteArray("this is no picture at all");
    QTest::newRow("empty file") << "empty.jpg" << true << QByteArray();
    QTest::newRow("truncated picture") << "cut.png" << true << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("missing file") << "gone.png" << false << QByteArray();
}

void TestFontEffects::unreadablePicture()
{
    QFETCH(QString, fileName);
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    // Rows for a missing file create nothing at the path.
    if (exists) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    ScriptedDialogs scripted;
    LabelAppearance in = baseAppearance(Plain);
    in.texture = texturePicture(QSize(11, 7));
    auto dialog = effectsDialog(in);
    const QImage before = draw(*dialog->preview());
    scripted.fileAnswers.append(path);
    dialog->findChild<QAbstractButton *>(QStringLiteral("choosePicture"))->click();

    // Exactly one warning naming the file; the texture and its flag keep their earlier state and
    // the preview is unchanged.
    QCOMPARE(scripted.shown.size(), 1);
    QVERIFY2(scripted.shown[0].text.contains(fileName), qPrintable(scripted.shown[0].text));
    QCOMPARE(scripted.shown[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(dialog->appearance().texture, in.texture);
    QVERIFY(!dialog->appearance().effects.texture);
    QCOMPARE(draw(*dialog->preview()), before);
}

void TestFontEffects::pictureCleared()
{
    LabelAppearance in = baseAppearance(WithTexture);
    auto dialog = effectsDialog(in);
    const QImage textured = draw(*dialog->preview());
    dialog->findChild<QAbstractButton *>(QStringLiteral("clearPicture"))->click();
    QVERIFY(dialog->appearance().texture.isNull());
    // Without a picture the texture is off: left on, the picture still on disk would come back
    // the next time the settings are read.
    QVERIFY(!dialog->appearance().effects.texture);
    // The reference has neither picture nor flag, so the cleared preview must equal a plain title
    // bar on the same face.
    LabelAppearance expected = in;
    expected.texture = QImage();
    expected.effects.texture = false;
    const QImage cleared = draw(*dialog->preview());
    QVERIFY(cleared != textured);
    QCOMPARE(cleared, titleBar(expected));
}

void TestFontEffects::fontOnlyShowsNoEffects()
{
    FontEffectsDialog dialog(FontEffectsDialog::Mode::FontOnly);
    // All three effect groups plus an angle are handed in, so any effect drawn would show in the
    // preview.
    LabelAppearance in = baseAppearance(WithShadow | WithGradual | WithTexture);
    in.effects.angle = 90;
    dialog.setAppearance(in);
    dialog.setSample(kSample, kBackground);
    dialog.show();
    // Visibility checks only mean something once the dialog is shown and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    for (const QString &name : kEffectNames + QStringList{QStringLiteral("choosePicture"), QStringLiteral("clearPicture")}) {
        const QWidget *w = dialog.findChild<QWidget *>(name);
        // An effect control may be absent or hidden; either passes.
        QVERIFY2(!w || !w->isVisible(), qPrintable(name));
    }
    for (const char *name : {"fontFace", "fontSize", "fontColor", "bold", "italic", "underline", "strikeOut"})
        QVERIFY2(dialog.findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
    QVERIFY(dialog.preview()->isVisible());

    // The font is drawn plainly; the effects handed in come back untouched.
    LabelAppearance plain = in;
    // Drawing reference: the same font, default effects and no picture.
    plain.effects = TextEffects{};
    plain.texture = QImage();
    QCOMPARE(draw(*dialog.preview()), titleBar(plain));
    compareAppearance(dialog.appearance(), in);
}

void TestFontEffects::fontOnlyRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("color");
    QTest::addColumn<int>("styleBits");
    // styleBits sets one flag per bit in FontStyle order, 1 bold, 2 italic, 4 underline, 8
    // strike-out, so 5 is bold with underline and 15 is all four.
    QTest::newRow("installed face, no style") << kFace << 12 << 0 << 0;
    QTest::newRow("uninstalled face, all styles") << "楷体_GB2312" << 48 << 0xFF00FF << 15;
    QTest::newRow("bold underline") << "DejaVu Serif" << 1 << 0x00FF00 << 5;
    QTest::newRow("italic strike-out") << "DejaVu Sans" << 400 << 0x123456 << 10;
}

void TestFontEffects::fontOnlyRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(int, color);
    QFETCH(int, styleBits);
    const FontChoice font{name, size, color,
                          FontStyle{bool(styleBits & 1), bool(styleBits & 2), bool(styleBits & 4), bool(styleBits & 8)}};
    FontEffectsDialog dialog(FontEffectsDialog::Mode::FontOnly);
    dialog.setFontChoice(font);
    // setFontChoice followed by fontChoice must give back the same value, including an uninstalled
    // face and sizes from 1 to 400.
    QCOMPARE(dialog.fontChoice(), font);

    // What the controls are changed to is what comes back.
    ScriptedDialogs scripted;
    // Each control moves away from the value just set; italic is toggled.
    setControl(dialog, scripted, QStringLiteral("fontSize"), size + 1);
    setControl(dialog, scripted, QStringLiteral("fontColor"), 0x0F0E0D);
    setControl(dialog, scripted, QStringLiteral("italic"), !font.style.italic);
    FontChoice expected = font;
    expected.pointSize = size + 1;
    expected.color = 0x0F0E0D;
    expected.style.italic = !font.style.italic;
    QCOMPARE(dialog.fontChoice(), expected);
}

// The real Dialogs open this dialog modally: OK hands back what the controls hold, Cancel nothing.
void TestFontEffects::realDialogsAcceptAndCancel()
{
    // Each pass queues the dialog's work on a zero-delay timer before the blocking call, so it
    // runs inside the modal loop; seen proves it ran.
    for (bool accept : {true, false}) {
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<FontEffectsDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->mode(), FontEffectsDialog::Mode::FontAndEffects);
            QCOMPARE(dialog->preview()->text(), QStringLiteral("样本"));
            // Only alpha changes, so an accepted answer is the base appearance with alpha 42.
            dialog->findChild<QSpinBox *>(QStringLiteral("alpha"))->setValue(42);
            dialog->findChild<QAbstractButton *>(accept ? QStringLiteral("ok") : QStringLiteral("cancel"))->click();
        });
        // titleFont gives an empty optional on Cancel and the dialog's appearance on OK.
        const std::optional<LabelAppearance> answer =
            Dialogs::current().titleFont(nullptr, baseAppearance(Plain), QStringLiteral("样本"), kBackground);
        QVERIFY(seen);
        QCOMPARE(answer.has_value(), accept);
        if (accept) {
            LabelAppearance expected = baseAppearance(Plain);
            expected.effects.alpha = 42;
            compareAppearance(*answer, expected);
        }
    }

    // Dialogs::font opens the dialog in FontOnly mode and hands back a FontChoice.
    for (bool accept : {true, false}) {
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<FontEffectsDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->mode(), FontEffectsDialog::Mode::FontOnly);
            dialog->findChild<QCheckBox *>(QStringLiteral("underline"))->setChecked(true);
            dialog->findChild<QAbstractButton *>(accept ? QStringLiteral("ok") : QStringLiteral("cancel"))->click();
        });
        const FontChoice initial{kFace, 20, 0x0000FF, FontStyle{}};
        const std::optional<FontChoice> answer = Dialogs::current().font(nullptr, initial);
        QCOMPARE(answer.has_value(), accept);
        if (accept) {
            FontChoice expected = initial;
            expected.style.underline = true;
            QCOMPARE(*answer, expected);
        }
    }
}

// Creates the application the widgets need and runs every slot of TestFontEffects.
QTEST_MAIN(TestFontEffects)
#include "tst_fonteffects.moc"
