#pragma once

#include <QString>

#include <exception>
#include <functional>

// The program-wide handler for errors that escape an event handler. The host shows the
// message; the contestant program discards it. Until a handler is installed errors are dropped.
using ProgramErrorHandler = std::function<void(const QString &message)>;

void setProgramErrorHandler(ProgramErrorHandler handler);
void reportProgramError(const QString &message);

// Runs f; an error it raises goes to the program-wide handler and the caller goes on.
template <typename F>
void runGuarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        reportProgramError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportProgramError(QStringLiteral("Unknown error"));
    }
}
