#pragma once

#include "DocumentKind.h"

#include <QDialog>
#include <QString>

class OfficeConverter;
class QLabel;

// The full-screen document viewer: a borderless window holding one view of the document. It
// closes on Enter, Space or Esc (taken before the view sees them), Alt+F4, a double-click in
// the view, and when the focus comes back to it after it was shown and left.
class TfrmFlash : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFlash(const QString &file, QWidget *parent = nullptr);
    ~TfrmFlash() override;

    // Opens the file in the view its kind needs. False, with the message to show, when it cannot
    // be shown at all; the window is then not to be shown.
    bool FormCreate(QString *error);

    DocumentKind kind() const { return m_kind; }
    // The view that fills the window (a notice while an office document is being converted).
    QWidget *ATViewer() const { return m_view; }

    static QString windowHint() { return QStringLiteral("回车或空格返回"); }
    static QString viewerHint() { return QStringLiteral("Alt+F4/回车/Esc返回"); }

signals:
    // The view is in place (at once, or once an office document has been converted).
    void viewReady();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool createView(const QString &path, DocumentKind kind, QString *error);
    void setView(QWidget *view);
    void fail(const QString &message);
    bool inside(QObject *object) const;

    QString m_file;
    DocumentKind m_kind = DocumentKind::Unknown;
    QWidget *m_view = nullptr;
    OfficeConverter *m_converter = nullptr;
    bool m_activated = false;
    bool m_leftAfterShown = false;
    bool m_closing = false;
};
