/*
 * Loads Qt's zh_CN base translations from Qt's installed translations folder and installs them on
 * the application, which becomes the translator's parent.
 */
#include "shell/ui_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vanta {

bool installChineseTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // On failure, the unused translator is deleted at once rather than left with the
        // application until exit.
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

} // namespace vanta
