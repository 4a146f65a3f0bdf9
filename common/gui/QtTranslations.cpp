/*
 * Installs Qt's own Chinese (China) texts from Qt's translations folder on the application.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installChineseQtTexts()
{
    // "qt_zh_CN" gathers the modules' catalogues (qtbase, qtmultimedia, ...).
    auto *translator = new QTranslator(QCoreApplication::instance());
    // The application is the translator's parent and frees it; on failure it is deleted at once
    // and false returned.
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}
