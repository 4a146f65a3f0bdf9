#pragma once

#include <QAbstractSpinBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QString>
#include <QLabel>
#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;

// A whole-number box with up and down arrows. It takes digits, the signs, the decimal point and
// editing keys and refuses any other character with a beep. A box with a range brings its value
// into the range when it loses the keyboard focus and when a value is set; text that is not a
// whole number reads as the lower end of the range (0 without a range).
class NumberBox : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit NumberBox(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    void setUnbounded();
    bool bounded() const { return m_bounded; }
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }

    int value() const;
    void setValue(int value);
    // What losing the focus does: a whole number outside the range becomes its nearest end.
    void bringIntoRange();

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    static bool acceptedCharacter(QChar c);
    std::optional<int> wholeNumber() const;

    int m_min = 0;
    int m_max = 0;
    bool m_bounded = false;
};

// A drop-down list of the sixteen standard colours, each drawn as a small swatch and its name,
// and last "Custom", which opens the colour dialog. A colour that is none of the sixteen shows as
// the selected "Custom" entry with its own swatch and is kept as it is.
class ColorPicker : public QComboBox
{
    Q_OBJECT
public:
    explicit ColorPicker(QWidget *parent = nullptr);

    // The Windows colour value of the selected entry.
    int value() const;
    void setValue(int value);

    static constexpr int kStandardCount = 16;

private:
    void entryActivated(int index);
    void setCustom(int value);

    int m_lastIndex = 0;
};

// A colour swatch that tells of a double-click.
class ColorSwatch : public QFrame
{
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QColor m_color;
};

// A file-name edit with a browse button that opens the file dialog with the given title and
// filter ("wav Files (*.wav)", or empty for none).
class FileNameEdit : public QWidget
{
    Q_OBJECT
public:
    FileNameEdit(const QString &dialogTitle, const QString &filter, QWidget *parent = nullptr);

    QString fileName() const;
    // Throws when the text cannot be a file name at all (it holds a NUL character).
    void setFileName(const QString &fileName);

    QLineEdit *edit() const { return m_edit; }
    QToolButton *browseButton() const { return m_browse; }

    // The folder the file dialog starts in when the field is empty.
    void setStartFolder(const QString &folder) { m_startFolder = folder; }

    // A file that comes with the program: the "默认" button beside the browse button fills in
    // its path. Without one (an empty path) the button is hidden.
    void setDefaultFile(const QString &path);
    QString defaultFile() const { return m_defaultFile; }
    QToolButton *defaultButton() const { return m_default; }

private:
    void browse();

    QString m_title;
    QString m_filter;
    QString m_startFolder;
    QString m_defaultFile;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_browse = nullptr;
    QToolButton *m_default = nullptr;
};

// The settings windows place their controls at fixed rectangles.
namespace SettingsLayout {

template <typename W>
W *place(W *widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A one-line label at the height of the controls beside it.
inline QLabel *label(QWidget *parent, const QString &text, int left, int top, int width)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(left, top, width, 21);
    return l;
}

// A field for a cue's sound file (a WAV file), browsing from the program's folder; its "默认"
// button fills in the cue of that file name that comes with the program, where one is found.
FileNameEdit *soundFileEdit(const char *bundled, QWidget *parent);

} // namespace SettingsLayout
