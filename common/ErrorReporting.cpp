/*
 * One function-local static holds the handler; a report made before any handler is set does
 * nothing.
 */
#include "ErrorReporting.h"

namespace {
ProgramErrorHandler &handlerSlot()
{
    static ProgramErrorHandler handler;
    return handler;
}
} // namespace

void setProgramErrorHandler(ProgramErrorHandler handler)
{
    handlerSlot() = std::move(handler);
}

void reportProgramError(const QString &message)
{
    if (handlerSlot())
        handlerSlot()(message);
}
