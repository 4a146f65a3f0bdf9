/*
 * Routes every dialog through one replaceable object: current() returns the installed Dialogs, or
 * a function-local QtDialogs when none is installed. QtDialogs shows the real Qt dialogs, each run
 * modally with exec(). A cancelled colour, font or title dialog gives an empty optional, and a
 * cancelled file dialog gives the empty string from QFileDialog.
 */
#include "Dialogs.h"

#include "FontEffectsDialog.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {
// Not owned, because install() only stores the pointer, so the caller keeps the object alive while
// it is installed.
Dialogs *g_installed = nullptr;
}

Dialogs &Dialogs::current()
{
    // Constructed on the first call even when another Dialogs is installed, and kept for the rest
    // of the program.
    static QtDialogs real;
    return g_installed ? *g_installed : real;
}

void Dialogs::install(Dialogs *d)
{
    g_installed = d;
}

Dialogs::Button QtDialogs::message(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                                   int buttons)
{
    QMessageBox box(parent);
    box.setText(text);
    // An empty caption stays empty: Qt would put the program's name in its place, or after it
    // when the program has a display name of its own. The box's window is made while there is
    // none, which is when its caption is given to the window system.
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
    const QString displayName = QGuiApplication::applicationDisplayName();
    // The display name is blanked only while winId() creates the native window, then restored at
    // once so other windows keep it.
    if (caption.isEmpty() && displayName != QCoreApplication::applicationName()) {
        QGuiApplication::setApplicationDisplayName(QString());
        box.winId();
        QGuiApplication::setApplicationDisplayName(displayName);
    }
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    // Bits other than Ok, Yes and No are ignored, and with none set (buttons 0) the box still gets
    // Ok so it can be closed.
    QMessageBox::StandardButtons standard;
    if (buttons & Ok)
        standard |= QMessageBox::Ok;
    if (buttons & Yes)
        standard |= QMessageBox::Yes;
    if (buttons & No)
        standard |= QMessageBox::No;
    if (!standard)
        standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    // Any result other than Yes or No comes back as Ok.
    switch (box.exec()) {
    case QMessageBox::Yes: return Yes;
    case QMessageBox::No: return No;
    default: return Ok;
    }
}

std::optional<QColor> QtDialogs::color(QWidget *parent, const QColor &initial)
{
    QColorDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

std::optional<FontChoice> QtDialogs::font(QWidget *parent, const FontChoice &initial)
{
    FontEffectsDialog dialog(FontEffectsDialog::Mode::FontOnly, parent);
    dialog.setFontChoice(initial);
    // The font-only dialog previews a fixed "1 2 3" in white, while titleFont uses the caller's
    // sample text and background.
    dialog.setSample(QStringLiteral("1 2 3"), QColor(Qt::white));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.fontChoice();
}

QString QtDialogs::openFile(QWidget *parent, const QString &title, const QString &filter, const QString &startPath)
{
    // QFileDialog takes the start path before the filter, the reverse of this interface's order.
    return QFileDialog::getOpenFileName(parent, title, startPath, filter);
}

QString QtDialogs::saveFile(QWidget *parent, const QString &title, const QString &filter, const QString &startPath)
{
    return QFileDialog::getSaveFileName(parent, title, startPath, filter);
}

std::optional<LabelAppearance> QtDialogs::titleFont(QWidget *parent, const LabelAppearance &initial,
                                                    const QString &sampleText, const QColor &background)
{
    FontEffectsDialog dialog(FontEffectsDialog::Mode::FontAndEffects, parent);
    dialog.setAppearance(initial);
    dialog.setSample(sampleText, background);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.appearance();
}
