#pragma once

#include <functional>

class QWidget;

// With RUSH_TRACE_STARTUP set in the environment, prints "first-paint <ns>" (the steady clock,
// comparable between processes) on standard error when the window is first painted. Used to
// measure start-up time; does nothing otherwise.
void traceFirstPaint(QWidget *window);

// Runs then once the window has been painted for the first time, at the next turn of the event
// loop after that paint: work that the window need not wait for, so that it shows sooner. Should
// no paint come within a second (a window the system keeps hidden), then runs all the same.
void afterFirstPaint(QWidget *window, std::function<void()> then);
