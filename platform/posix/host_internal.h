// Shared between the files of the host backend.
#pragma once

#include <string>

// Whether SIGINT/SIGTERM asked the program to close (a terminal prompt then
// stops waiting for its answer).
bool HostCloseRequested();

// Writes to the terminal (stderr), taking the in-place status line away first.
void WriteTerminal(const std::string& text);

// Posts the tray icon's left double click to its window, as the tray icon
// was last set up. False when there is no tray icon.
bool PostTrayDoubleClick();

// Reads what was typed in an interactive terminal, without waiting: a line
// while no dialog is open is the tray icon's double click; while the job list
// form is open it is a command of the form. Does nothing in batch mode or
// when stdin is not a terminal.
void PollTerminalInput();
