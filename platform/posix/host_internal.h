// Shared between the files of the host backend.
#pragma once

// Whether SIGINT/SIGTERM asked the program to close (a terminal prompt then
// stops waiting for its answer).
bool HostCloseRequested();
