/*
 * Delivers every event inside runGuarded, returning false when delivery throws before finishing.
 */
#include "GuardedApplication.h"

#include "ErrorReporting.h"

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    runGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}
