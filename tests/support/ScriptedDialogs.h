#pragma once

#include "Dialogs.h"

#include <QList>
#include <QString>

// Answers message boxes without a modal loop and remembers what was asked.
class ScriptedDialogs final : public Dialogs
{
public:
    struct Shown
    {
        QString text;
        QString caption;
        Icon icon;
        int buttons;
    };

    ScriptedDialogs() { Dialogs::install(this); }
    ~ScriptedDialogs() override { Dialogs::install(nullptr); }

    Button message(QWidget *, const QString &text, const QString &caption, Icon icon, int buttons) override
    {
        shown.append({text, caption, icon, buttons});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return (buttons & Yes) ? Yes : Ok;
    }

    QList<Shown> shown;
    QList<Button> answers; // taken in order; Yes (or Ok) when empty
};
