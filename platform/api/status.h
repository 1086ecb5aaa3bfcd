// Progress beside the tray icon, and the byte count it is measured by.
#pragma once

#include <cstdint>

// Shows a line of progress of the job being output; `tenth` is how far it is
// (0..10). Host: in a terminal the line is rewritten in place; otherwise it
// is printed as a line whenever `tenth` rises. A null text ends the line.
void ShowTrayStatus(const char* text, int tenth);

// Bytes the serial layer has handed to ports since the program started
// (what SerialWriteSome reported as written).
uint64_t SerialBytesWritten();
