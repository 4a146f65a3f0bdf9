#pragma once

#include <QString>
#include <QStringList>

class BoxPlotPlugin;
class DocumentViewPlugin;
class MediaPlugin;

// Finds and loads the plugins (the viewers "web" and "pdf", the box plot "chart", sound and video
// "media") the first time they are asked for; they stay loaded afterwards.
namespace ViewerPlugins {

// The folders looked in, in order: RUSH_VIEWER_PLUGINS when set, "viewers" beside the program,
// the installed plugin folder, and the build tree's.
QStringList searchPaths();

// The plugin of that name, or nullptr with *error saying why.
DocumentViewPlugin *plugin(const QString &name, QString *error);
BoxPlotPlugin *boxPlot(QString *error);
MediaPlugin *media(QString *error);

} // namespace ViewerPlugins
