#pragma once

// Lets a program built for Windows' GUI subsystem write to the console it was started from, so
// that the command line's output reaches the terminal. Does nothing elsewhere, and nothing where
// there is no such console.
void attachToParentConsole();
