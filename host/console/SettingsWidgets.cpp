/*
 * Provides small editing widgets for the settings dialog, a number box, a colour drop-down, a
 * double-clickable colour frame and a file-name field with browse and default buttons, plus a
 * helper that builds a file field for a bundled sound. The number box keeps its own text and
 * limits instead of the spin box's value, clamping when the range is set, when it steps and when
 * it loses focus. The colour drop-down keeps integer colour values as item data, with a final
 * entry whose value comes from the colour dialog. The file field opens the shared file dialog and
 * can put back a default path.
 */
#include "SettingsWidgets.h"

#include "CuePlayer.h"
#include "Dialogs.h"
#include "LabelFont.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

// NumberBox

NumberBox::NumberBox(QWidget *parent) : QAbstractSpinBox(parent)
{
    // The box starts without limits and shows 0.
    setUnbounded();
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(QStringLiteral("0"));
}

void NumberBox::setRange(int minimum, int maximum)
{
    m_min = minimum;
    // A maximum below the minimum collapses the range to the minimum, so setRange(5, 1) allows
    // only 5.
    m_max = std::max(minimum, maximum);
    m_bounded = true;
    bringIntoRange();
}

void NumberBox::setUnbounded()
{
    m_min = 0;
    m_max = 0;
    m_bounded = false;
}

bool NumberBox::acceptedCharacter(QChar c)
{
    // Signs and both decimal points are accepted, so the box can hold text such as 1.5 that is not
    // a whole number.
    return c.isDigit() || c == u'+' || c == u'-' || c == QLocale().decimalPoint().front() || c == u'.';
}

std::optional<int> NumberBox::wholeNumber() const
{
    bool ok = false;
    const int v = text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

int NumberBox::value() const
{
    // Text that is not a whole number reads as the minimum when bounded, and as 0 otherwise.
    return wholeNumber().value_or(m_bounded ? m_min : 0);
}

void NumberBox::setValue(int value)
{
    if (m_bounded)
        value = std::clamp(value, m_min, m_max);
    lineEdit()->setText(QString::number(value));
}

void NumberBox::bringIntoRange()
{
    const std::optional<int> v = wholeNumber();
    // Only a whole number outside the range is rewritten; text that is not a number is left as
    // typed.
    if (m_bounded && v && (*v < m_min || *v > m_max))
        setValue(*v);
}

void NumberBox::stepBy(int steps)
{
    // The sum is taken in 64 bits, so stepping past the int limits clamps instead of overflowing.
    // setValue then clamps the result to the range.
    const qint64 next = qint64(value()) + steps;
    setValue(int(std::clamp<qint64>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    // The whole text is selected so the next typing replaces it.
    selectAll();
}

QValidator::State NumberBox::validate(QString &input, int &) const
{
    return std::all_of(input.cbegin(), input.cend(), acceptedCharacter) ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled NumberBox::stepEnabled() const
{
    if (!m_bounded)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    const int v = value();
    if (v < m_max)
        enabled |= StepUpEnabled;
    if (v > m_min)
        enabled |= StepDownEnabled;
    return enabled;
}

void NumberBox::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Only printable text without Ctrl is checked, so shortcuts, arrows and Backspace reach the
    // base class unchanged.
    const bool printable = !typed.isEmpty() && typed.front().isPrint() && !(event->modifiers() & Qt::ControlModifier);
    if (printable && !std::all_of(typed.cbegin(), typed.cend(), acceptedCharacter)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void NumberBox::focusOutEvent(QFocusEvent *event)
{
    bringIntoRange();
    QAbstractSpinBox::focusOutEvent(event);
}

// ColorPicker

namespace {

struct NamedColor
{
    const char *name;
    int value;
};

// These are the first sixteen entries of the drop-down, in this order, and their values become the
// item data that setValue searches.
constexpr std::array<NamedColor, ColorPicker::kStandardCount> kColors{{
    {"Black", 0},          {"Maroon", 128},      {"Green", 32768},     {"Olive", 32896},
    {"Navy", 8388608},     {"Purple", 8388736},  {"Teal", 8421376},    {"Gray", 8421504},
    {"Silver", 12632256},  {"Red", 255},         {"Lime", 65280},      {"Yellow", 65535},
    {"Blue", 16711680},    {"Fuchsia", 16711935}, {"Aqua", 16776960},  {"White", 16777215},
}};

QIcon swatch(int value)
{
    constexpr int kSide = 12;
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(colorFromWin(value));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A square of side kSide - 1 outlines the outermost pixels of the 12-pixel pixmap.
    painter.drawRect(0, 0, kSide - 1, kSide - 1);
    return QIcon(pixmap);
}

QIcon emptySwatch()
{
    QPixmap pixmap(12, 12);
    // A transparent icon of the same size keeps the custom entry's text aligned with the others.
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

} // namespace

ColorPicker::ColorPicker(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setIconSize(QSize(12, 12));
    for (const NamedColor &c : kColors)
        addItem(swatch(c.value), QString::fromLatin1(c.name), c.value);
    // The custom entry sits at index kStandardCount and has no item data until setCustom gives it
    // one.
    addItem(emptySwatch(), QStringLiteral("Custom"));
    setCurrentIndex(0);
    connect(this, &QComboBox::activated, this, &ColorPicker::entryActivated);
}

int ColorPicker::value() const
{
    const QVariant v = currentData();
    // The custom entry before it has any data reads as 0.
    return v.isValid() ? v.toInt() : 0;
}

void ColorPicker::setValue(int value)
{
    // Only the standard entries are searched; any other value becomes the custom entry, with its
    // swatch redrawn.
    for (int i = 0; i < kStandardCount; ++i) {
        if (itemData(i).toInt() == value) {
            setCurrentIndex(i);
            m_lastIndex = i;
            return;
        }
    }
    setCustom(value);
}

void ColorPicker::setCustom(int value)
{
    setItemData(kStandardCount, value);
    setItemIcon(kStandardCount, swatch(value));
    setCurrentIndex(kStandardCount);
    // This becomes the entry to return to if a later colour dialog is cancelled.
    m_lastIndex = kStandardCount;
}

// activated is emitted only for the user's choice, not for setCurrentIndex calls.
void ColorPicker::entryActivated(int index)
{
    if (index != kStandardCount) {
        m_lastIndex = index;
        return;
    }
    // The dialog opens on the current value. If it is cancelled or returns an invalid colour, the
    // drop-down returns to the last chosen entry, since it already shows the custom one.
    const std::optional<QColor> chosen = Dialogs::current().color(window(), colorFromWin(value()));
    if (chosen && chosen->isValid())
        setCustom(winFromColor(*chosen));
    else
        setCurrentIndex(m_lastIndex);
}

// ColorSwatch

ColorSwatch::ColorSwatch(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    // Auto fill paints the palette's Window colour, which setColor sets, so the frame shows the
    // colour.
    setAutoFillBackground(true);
    setToolTip(QStringLiteral("双击修改"));
    setColor(Qt::black);
}

void ColorSwatch::setColor(const QColor &color)
{
    m_color = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    update();
}

void ColorSwatch::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    emit doubleClicked();
}

// FileNameEdit

FileNameEdit::FileNameEdit(const QString &dialogTitle, const QString &filter, QWidget *parent)
    : QWidget(parent), m_title(dialogTitle), m_filter(filter)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    m_edit = new QLineEdit(this);
    m_browse = new QToolButton(this);
    m_browse->setText(QStringLiteral("…"));
    m_browse->setToolTip(QStringLiteral("浏览"));
    m_default = new QToolButton(this);
    m_default->setText(QStringLiteral("默认"));
    // The default button stays hidden until setDefaultFile gets a non-empty path.
    m_default->hide();
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_browse);
    layout->addWidget(m_default);
    connect(m_browse, &QToolButton::clicked, this, &FileNameEdit::browse);
    connect(m_default, &QToolButton::clicked, this,
            [this] { m_edit->setText(QDir::toNativeSeparators(m_defaultFile)); });
}

void FileNameEdit::setDefaultFile(const QString &path)
{
    m_defaultFile = path;
    m_default->setToolTip(QStringLiteral("默认：") + QDir::toNativeSeparators(path));
    m_default->setVisible(!path.isEmpty());
}

QString FileNameEdit::fileName() const
{
    return m_edit->text();
}

void FileNameEdit::setFileName(const QString &fileName)
{
    // A name with an embedded NUL is refused with std::runtime_error. The message shows each NUL
    // as \0.
    if (fileName.contains(QChar(0))) {
        QString shown = fileName;
        shown.replace(QChar(0), QStringLiteral("\\0"));
        throw std::runtime_error((QStringLiteral("Invalid file name - ") + shown).toStdString());
    }
    m_edit->setText(fileName);
}

void FileNameEdit::browse()
{
    const QFileInfo current(fileName());
    QString start = m_startFolder;
    // Browsing starts in the start folder, unless the field already holds an absolute path.
    if (!fileName().isEmpty() && current.isAbsolute())
        start = current.absoluteFilePath();
    const QString chosen = Dialogs::current().openFile(window(), m_title, m_filter, start);
    // An empty result means the dialog was cancelled, and the field keeps its text.
    if (!chosen.isEmpty())
        m_edit->setText(QDir::toNativeSeparators(chosen));
}

FileNameEdit *SettingsLayout::soundFileEdit(const char *bundled, QWidget *parent)
{
    auto *edit = new FileNameEdit(QStringLiteral("选择声音文件"), QStringLiteral("wav Files (*.wav)"), parent);
    const QString programDir = QCoreApplication::applicationDirPath();
    edit->setStartFolder(programDir);
    const QString folder = CuePlayer::bundledSoundFolder(programDir);
    const QString file = folder + u'/' + QLatin1String(bundled);
    // A default is offered only when the bundled sound folder is found and the named file exists
    // in it.
    if (!folder.isEmpty() && QFileInfo(file).isFile())
        edit->setDefaultFile(file);
    return edit;
}
