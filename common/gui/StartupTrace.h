#pragma once

class QWidget;

// With RUSH_TRACE_STARTUP set in the environment, prints "first-paint <ns>" (the steady clock,
// comparable between processes) on standard error when the window is first painted. Used to
// measure start-up time; does nothing otherwise.
void traceFirstPaint(QWidget *window);
