#pragma once

// With QUORVEL_TRACE_STARTUP=1 in the environment, the window prints when each phase of
// opening the first file ended: "quorvel-startup: <phase> <ms>" on standard error, in
// milliseconds of the monotonic clock (CLOCK_MONOTONIC, the clock of Python's
// time.monotonic()). bench/window-startup.sh reads these lines. Without the variable
// nothing is printed and nothing is installed.

class QWidget;

// Prints the phase's end ("accepted", "read", "geometry", "picture") during the first open.
// Given the window, "picture" also arms "show": the end of the window's first paint, after
// which the frame is on its way to the screen.
void traceStartup(const char *phase, QWidget *window = nullptr);
