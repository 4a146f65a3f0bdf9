#pragma once

#include "Helpers.h"
#include "LabelFont.h"

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

// A font as the settings files keep it: face, size in points, colour (Windows colour value
// 0x00BBGGRR) and style.
struct FontChoice
{
    QString name;
    int pointSize = 12;
    int color = 0;
    FontStyle style;
    friend bool operator==(const FontChoice &, const FontChoice &) = default;
};

// Every dialog that a program opens for a person to answer goes through this interface (message
// boxes, the colour, font and file dialogs, the title font-and-effects dialog), so that tests can
// answer them without a modal loop.
class Dialogs
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    enum Button { Ok = 0x1, Yes = 0x2, No = 0x4 };

    virtual ~Dialogs() = default;

    // Shows a message box and returns the button that closed it.
    virtual Button message(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                           int buttons) = 0;

    // The system colour dialog, starting at initial; nothing when it is cancelled.
    virtual std::optional<QColor> color(QWidget *parent, const QColor &initial) = 0;

    // A font dialog with face, size, colour and style; nothing when it is cancelled.
    virtual std::optional<FontChoice> font(QWidget *parent, const FontChoice &initial) = 0;

    // A dialog that picks one existing file. filter in the form "wav Files (*.wav)", empty for
    // none; startPath the file or folder it starts at. Empty when it is cancelled.
    virtual QString openFile(QWidget *parent, const QString &title, const QString &filter,
                             const QString &startPath) = 0;

    // A dialog that names a file to write, starting at startPath. Empty when it is cancelled.
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &filter, const QString &startPath) = 0;

    // The title font-and-effects dialog: font, the twenty text effects and the texture picture,
    // previewed on sampleText over background. Nothing when it is cancelled.
    virtual std::optional<LabelAppearance> titleFont(QWidget *parent, const LabelAppearance &initial,
                                                     const QString &sampleText, const QColor &background) = 0;

    // The dialogs in use; QtDialogs until another is installed.
    static Dialogs &current();
    // Installs d (not owned); nullptr goes back to QtDialogs.
    static void install(Dialogs *d);
};

// The real dialogs.
class QtDialogs final : public Dialogs
{
public:
    Button message(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                   int buttons) override;
    std::optional<QColor> color(QWidget *parent, const QColor &initial) override;
    std::optional<FontChoice> font(QWidget *parent, const FontChoice &initial) override;
    QString openFile(QWidget *parent, const QString &title, const QString &filter, const QString &startPath) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &filter, const QString &startPath) override;
    std::optional<LabelAppearance> titleFont(QWidget *parent, const LabelAppearance &initial,
                                             const QString &sampleText, const QColor &background) override;
};
