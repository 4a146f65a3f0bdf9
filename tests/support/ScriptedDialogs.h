/*
 * Stands in for the application's dialogs in tests without opening any window. The constructor
 * installs this object through Dialogs::install and the destructor installs null, so it must
 * outlive every dialog the test triggers. Each dialog call records its request in the matching
 * list, then takes the next queued answer from the front of that dialog's answer list. A test
 * fills the answer lists before acting and checks the recorded requests afterwards.
 */
#pragma once

#include "Dialogs.h"

#include <QList>
#include <QString>

#include <optional>

// Answers every dialog without a modal loop and remembers what was asked.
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
    struct FileAsked
    {
        QString title;
        QString filter;
        QString startPath;
    };

    ScriptedDialogs() { Dialogs::install(this); }
    ~ScriptedDialogs() override { Dialogs::install(nullptr); }

    Button message(QWidget *, const QString &text, const QString &caption, Icon icon, int buttons) override
    {
        shown.append({text, caption, icon, buttons});
        if (!answers.isEmpty())
            return answers.takeFirst();
        // With no scripted answer, it picks Yes when the buttons mask includes Yes, else Ok. For
        // example, Yes|No gives Yes and a plain Ok gives Ok.
        return (buttons & Yes) ? Yes : Ok;
    }

    std::optional<QColor> color(QWidget *, const QColor &initial) override
    {
        colorsAsked.append(initial);
        // An empty list cancels, and so does a queued std::nullopt. This lets a test script a
        // cancel between accepted answers.
        return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
    }

    std::optional<FontChoice> font(QWidget *, const FontChoice &initial) override
    {
        fontsAsked.append(initial);
        return fontAnswers.isEmpty() ? std::nullopt : fontAnswers.takeFirst();
    }

    QString openFile(QWidget *, const QString &title, const QString &filter, const QString &startPath) override
    {
        filesAsked.append({title, filter, startPath});
        // An empty QString is the cancelled result for a file choice.
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }

    QString saveFile(QWidget *, const QString &title, const QString &filter, const QString &startPath) override
    {
        savesAsked.append({title, filter, startPath});
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }

    std::optional<LabelAppearance> titleFont(QWidget *, const LabelAppearance &initial, const QString &sampleText,
                                             const QColor &) override
    {
        // The initial appearance and the sample text go into parallel lists, so index i of each
        // comes from the same call. The colour argument is not kept.
        titleFontsAsked.append(initial);
        titleFontSamples.append(sampleText);
        return titleFontAnswers.isEmpty() ? std::nullopt : titleFontAnswers.takeFirst();
    }

    QList<Shown> shown;
    QList<Button> answers; // taken in order; Yes (or Ok) when empty

    // Each dialog's answers are taken in order; a dialog with no answer left is cancelled.
    QList<QColor> colorsAsked;
    QList<std::optional<QColor>> colorAnswers;
    QList<FontChoice> fontsAsked;
    QList<std::optional<FontChoice>> fontAnswers;
    QList<FileAsked> filesAsked;
    QList<QString> fileAnswers;
    QList<FileAsked> savesAsked;
    QList<QString> saveAnswers;
    QList<LabelAppearance> titleFontsAsked;
    QStringList titleFontSamples;
    QList<std::optional<LabelAppearance>> titleFontAnswers;
};
