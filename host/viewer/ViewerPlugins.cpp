#include "ViewerPlugins.h"

#include "BoxPlotPlugin.h"
#include "DocumentViewPlugin.h"
#include "MediaPlugin.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPluginLoader>

// QtGui's global share context, the one Qt::AA_ShareOpenGLContexts makes at start-up.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

namespace {

// The web engine draws through OpenGL contexts shared with one of the application's. Made at
// start-up (Qt::AA_ShareOpenGLContexts) it would load the OpenGL driver into every host; made
// here it is loaded only by a host that shows a web page, before the engine is loaded.
void ensureSharedOpenGlContext()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    if (context->create())
        qt_gl_set_global_share_context(context);
    else
        delete context;
}

} // namespace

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

namespace {

// The plugin's instance, which implements the interface T; nullptr with *error saying why.
template <typename T>
T *load(const QString &name, QString *error)
{
    static QHash<QString, QPluginLoader *> loaded;
    if (QPluginLoader *loader = loaded.value(name))
        return qobject_cast<T *>(loader->instance());

    if (name == QLatin1String("web"))
        ensureSharedOpenGlContext();
    const QString file = QStringLiteral("librushviewer_%1.so").arg(name);
    QString why = QStringLiteral("没有找到组件 %1").arg(file);
    for (const QString &folder : searchPaths()) {
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo::exists(path))
            continue;
        auto *loader = new QPluginLoader(path, QCoreApplication::instance());
        if (auto *p = qobject_cast<T *>(loader->instance())) {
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

} // namespace

DocumentViewPlugin *plugin(const QString &name, QString *error)
{
    return load<DocumentViewPlugin>(name, error);
}

BoxPlotPlugin *boxPlot(QString *error)
{
    return load<BoxPlotPlugin>(QStringLiteral("chart"), error);
}

MediaPlugin *media(QString *error)
{
    return load<MediaPlugin>(QStringLiteral("media"), error);
}

} // namespace ViewerPlugins
