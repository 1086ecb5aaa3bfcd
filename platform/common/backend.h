// What the shared platform code asks of the backend in use (host or scripted).
#pragma once

// Turns outside events that happened since the last call (terminal keys,
// signals; in the scripted backend: events due on the virtual clock) into
// queued messages. Cheap, never waits.
void BackendPollEvents();

// True once the user asked the program to stop (Ctrl-C, SIGTERM): a file
// write that a signal interrupted is then not resumed, so a device that
// takes nothing (a parallel port, a pipe) cannot hold the program.
bool BackendStopRequested();
