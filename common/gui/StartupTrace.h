#pragma once

#include <chrono>
#include <functional>

class QWidget;

// With RUSH_TRACE_STARTUP set in the environment, prints "first-paint <ns>" (the steady clock,
// comparable between processes) on standard error when the window is first painted. Used to
// measure start-up time; does nothing otherwise.
void traceFirstPaint(QWidget *window);

// Runs then once, at the turn of the event loop after the window's next paint (its first, when
// called before the window is shown): work that the window need not wait for, so that it shows
// sooner. Should no paint come within fallback (a window the system keeps hidden), then runs all
// the same. Work for a window destroyed first never runs.
void afterFirstPaint(QWidget *window, std::function<void()> then,
                     std::chrono::milliseconds fallback = std::chrono::seconds(1));
