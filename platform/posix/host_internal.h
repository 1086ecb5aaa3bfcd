// Shared between the files of the host backend.
#pragma once

#include <string>

// Whether SIGINT/SIGTERM asked the program to close (a terminal prompt then
// stops waiting for its answer).
bool HostCloseRequested();

// Whether the program may prompt: not in batch mode, stdin a terminal, and
// this program in its foreground (a program started in the background would
// be stopped by its first read).
bool Interactive();

// Writes to the terminal (stderr), taking the in-place status line away first.
void WriteTerminal(const std::string& text);

// Delivers the tray icon's left double click to its window at once, as the
// tray icon was last set up (called where messages are dispatched, so that
// the lines typed after it find the dialog open). False when there is no
// tray icon.
bool SendTrayDoubleClick();

// Reads what was typed in an interactive terminal, without waiting: a line
// while no dialog is open is the tray icon's double click; while the job list
// form is open it is a command of the form. Does nothing in batch mode or
// when stdin is not a terminal.
void PollTerminalInput();

// Whether typed lines are read (an interactive terminal whose input has not
// ended); a wait then wakes for them.
bool TerminalInputWanted();
// Moves what was typed into the program's own buffer, without waiting, so
// that a wait woken by it does not wake again before the next message poll.
void BufferTerminalInput();

// The file for a FILE job's output when --output names one (a file, or a
// folder that takes one file per job named after it). kOutputChosen: *path
// is new to this run and not there yet; kOutputExists: *path is there from
// before (the caller asks, or needs --yes, before it is replaced; then
// NoteOutputChosen); kOutputRefused: *refusal says why there is none.
inline constexpr int kOutputChosen = 1;
inline constexpr int kOutputExists = 2;
inline constexpr int kOutputRefused = 0;
int ChooseOutputFile(const std::string& jobName, std::string* path, std::string* refusal);
void NoteOutputChosen(const std::string& path);
