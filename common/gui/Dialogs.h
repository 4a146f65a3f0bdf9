#pragma once

#include <QString>

class QWidget;

// Every message box of both programs goes through this interface, so that tests can answer
// them without a modal loop.
class Dialogs
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    enum Button { Ok = 0x1, Yes = 0x2, No = 0x4 };

    virtual ~Dialogs() = default;

    // Shows a message box and returns the button that closed it.
    virtual Button message(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                           int buttons) = 0;

    // The dialogs in use; QtDialogs until another is installed.
    static Dialogs &current();
    // Installs d (not owned); nullptr goes back to QtDialogs.
    static void install(Dialogs *d);
};

// Real message boxes.
class QtDialogs final : public Dialogs
{
public:
    Button message(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                   int buttons) override;
};
