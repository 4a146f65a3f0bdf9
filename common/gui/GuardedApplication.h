#pragma once

#include <QApplication>

// A QApplication whose event delivery hands every error that escapes an event handler to the
// program-wide error handler, so that the program goes on with the next event.
class GuardedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
