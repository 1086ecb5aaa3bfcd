// What the shared platform code asks of the backend in use (host or scripted).
#pragma once

// Turns outside events that happened since the last call (terminal keys,
// signals; in the scripted backend: events due on the virtual clock) into
// queued messages. Cheap, never waits.
void BackendPollEvents();
