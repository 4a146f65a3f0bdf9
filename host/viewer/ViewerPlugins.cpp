#include "ViewerPlugins.h"

#include "DocumentViewPlugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPluginLoader>

namespace ViewerPlugins {

QStringList searchPaths()
{
    QStringList paths;
    const QString fromEnvironment = qEnvironmentVariable("RUSH_VIEWER_PLUGINS");
    if (!fromEnvironment.isEmpty())
        paths << fromEnvironment;
    const QDir program(QCoreApplication::applicationDirPath());
    paths << program.filePath(QStringLiteral("viewers"));
    paths << QDir::cleanPath(program.filePath(QStringLiteral("../lib/rushbuzzer/viewers")));
#ifdef RUSH_VIEWER_BUILD_DIR
    paths << QStringLiteral(RUSH_VIEWER_BUILD_DIR);
#endif
    return paths;
}

DocumentViewPlugin *plugin(const QString &name, QString *error)
{
    static QHash<QString, QPluginLoader *> loaded;
    if (QPluginLoader *loader = loaded.value(name))
        return qobject_cast<DocumentViewPlugin *>(loader->instance());

    const QString file = QStringLiteral("librushviewer_%1.so").arg(name);
    QString why = QStringLiteral("没有找到组件 %1").arg(file);
    for (const QString &folder : searchPaths()) {
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo::exists(path))
            continue;
        auto *loader = new QPluginLoader(path, QCoreApplication::instance());
        if (auto *p = qobject_cast<DocumentViewPlugin *>(loader->instance())) {
            loaded.insert(name, loader);
            return p;
        }
        why = QStringLiteral("组件 %1 无法加载：%2").arg(path, loader->errorString());
        delete loader;
    }
    if (error)
        *error = why;
    return nullptr;
}

} // namespace ViewerPlugins
