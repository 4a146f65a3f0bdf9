#include "DocumentViewPlugin.h"

#include <QObject>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

// Web pages as a browser shows them: HTML with its style sheets, pictures and scripts.
class WebViewPlugin final : public QObject, public DocumentViewPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID DocumentViewPlugin_iid)
    Q_INTERFACES(DocumentViewPlugin)

public:
    QWidget *createView(const QString &path, QWidget *parent, const std::function<void(const QString &)> &failed,
                        QString *) override
    {
        // The browser engine's sandbox refuses to run for root, which the host may be run as (a
        // classroom PC's kiosk account, a test machine): the page is the quiz master's own file.
        if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        auto *view = new QWebEngineView(parent);
        view->setContextMenuPolicy(Qt::NoContextMenu);
        QObject::connect(view, &QWebEngineView::loadFinished, view, [failed, path](bool ok) {
            if (!ok && failed)
                failed(QStringLiteral("网页无法显示：%1").arg(path));
        });
        view->load(QUrl::fromLocalFile(path));
        return view;
    }
};

#include "WebViewPlugin.moc"
