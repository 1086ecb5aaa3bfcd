// The output channel: opening, writing and closing the job's output (serial
// port, parallel port or file) by port mode and device family; the serial port
// layer and its settings; the handshake protocols of families 7 and 8.
//
// Everything works on the global records: portName, portMode, commHandle,
// fileHandle, the serial output buffer and lineBuffer of the PortRecord, the
// HandshakeRecord, rgBuffer/rgLength of the RgRecord. Every wait pumps window
// messages and every retry loop ends when cancelJob is set.
#pragma once

#include <cstdint>
#include <string>

#include "platform/api/serial.h"

// ---- Serial port layer ----

// Opens a serial port by device name ("COM1:"). Returns the handle, or -1
// after showing the system error box.
int OpenSerialPort(const char* deviceName);
// Closes a serial port handle.
void ClosePort(int handle);
// Discards the transmit queue (selector 0) or the receive queue (any other
// value). Always returns 0; a failure is ignored.
int PurgeSerial(int handle, int selector);
// One read of up to n bytes. Returns the count read, negated when it is less
// than n (so 0 when nothing came; an error reads as nothing).
int ReadSerial(int handle, void* buffer, int n);
// Writes n bytes. Returns the count written: n, or less when the port failed
// or the job was cancelled while the device held the data back (0 on failure).
int WriteSerial(int handle, const void* buffer, int n);
// The port's queue counts (received bytes, bytes still to send). Returns 1 on
// success, 0 on failure.
int SerialStatus(int handle, SerialQueueCounts* status);
// Applies a settings block. Returns 1 on success, 0 on failure.
int ApplySettings(int handle, const SerialSettings& settings);
// Message box "System - Error:" with the system's text for the code, or
// string 304 for code 6 (invalid handle).
void ShowSystemError(int code);
// Waits ms milliseconds, pumping window messages; returns at once when
// cancelJob is set on entry. Sleeps between messages; never spins.
void WaitMs(int ms);

// Known baud rates, searched as "300,", "1200," ... "230400," in the text.
// Returns 300 .. 38400, the nominal constants 56000 / 128000 / 256000 for
// "57600," / "115200," / "230400,", or 0 when none matches.
int BaudFromSettings(const char* text);
// The text with the part before its first comma replaced by newBaud.
std::string ReplaceBaud(const std::string& text, const std::string& newBaud);
// Parses a settings text in MODE syntax, "[COMn:]baud[,parity[,data[,stop[,flow]]]]"
// (parity n/e/o/m/s, stop 1/1.5/2), into out. Fields not given take the MODE
// defaults (even parity, 7 data bits, 1 stop bit; 2 at 110 baud); the flow
// letter itself is not looked at here (see ConfigureSerial). Flow control is
// reset to none. Returns 1, or 0 when the text is not a valid settings text
// (out unchanged).
int BuildSerialSettings(const char* text, SerialSettings* out);
// Settings of families 0 to 6 from the "ports" section of win.ini (default
// "9600,n,8,2,p"), applied to commHandle. Returns 1, or 0 after the message
// "Fehler bei SetCommState".
int ConfigureSerial();
// Settings of family 9 (19200,n,8,2). Returns 1.
int ConfigureSerialBinary();

// ---- Output channel ----

// Results of OpenOutput besides 1 (opened; serial: the settings' result) and
// 0 (failed or cancelled).
inline constexpr int kOpenHandshakeOnParallel = -4;  // families 7 and 8 need a serial port
inline constexpr int kOpenParallelFailed = -5;       // the parallel port cannot be opened
inline constexpr int kOpenNoFamilyBuffer = -6;       // a family buffer cannot be made

// Opens the output of the job's portMode and deviceFamily. Returns 1, 0 or
// one of the codes above.
int OpenOutput();
// Flushes and closes the output; releases the handshake transfer buffer.
void CloseOutput();
// Writes what waits in the block of a file or parallel port output. Returns
// 1, or 0 when the write failed (1 for other outputs).
int FlushOutput();

// Bytes the output took (serial port, parallel port or file) since the last
// ResetOutputCount(). The job loop reads it to tell a job that failed before
// anything reached the cutter, and can simply be tried again, from one that
// may have cut part of the work. The writers of the output add to it.
void ResetOutputCount();
int64_t OutputCount();
void CountOutputBytes(int64_t n);
// Sends the NUL-terminated text of lineBuffer (family 9: the block of
// rgBuffer). Positive on success, -1 on failure; an empty line is 1.
int lineFeed();
// Sends exactly 5 bytes of lineBuffer. Positive on success, -1 on failure.
int lineFeed1();
// Sends the first n bytes of lineBuffer (family 2 only). Positive on success,
// -1 on failure.
int lineFeed2(int n);
// Buffered serial write: appends to the serial output buffer, sending it
// first when it would reach bufferSize (flushOnly 1: just send what waits).
// Retries a refused write until it succeeds or the job is cancelled.
// Returns 1, or 0 on failure or cancel.
int WriteCommByte(const char* data, int length, int flushOnly);
// Waits until the port's transmit queue is empty (pumping messages; gives up
// when cancelJob is set).
void WaitOutputDrained();
// The byte substitution of the family 2 frame (256 entries).
const uint8_t* ScrambleTable();
// Loads ScrambleTable from key "SCRAMBLE" of section "CUTTING" of cutter.ini
// beside the program: 512 hex digits, entry 0 first, a permutation of the 256
// byte values. Absent or invalid: the identity. Returns 1 when a table was
// loaded, 0 when the identity is used.
int LoadScrambleTable();

// Directory of the last FILE output: key "PATH" of section "FILEPLOT" of
// cutter.ini beside the program, into a 260-byte buffer. Returns 1 when a
// non-empty value was read, else 0.
int ReadFilePlotPath(char* buffer);
// Stores the directory part of fileName (up to and with its last '/') as that key.
void WriteFilePlotPath(const char* fileName);

// ---- What reached the device (for the job's progress) ----

// Bytes the port, parallel port or file has taken from the program since it
// started; for a serial port they may still wait in the driver's queue.
uint64_t OutputBytesHanded();
// Bytes the program holds for the output and has not handed over yet (the
// serial output buffer, a file's or parallel port's block).
uint64_t OutputBytesWaiting();
// Bytes the device has taken since the program started, as far as the
// program can see: what was handed over, less what waits in the serial
// driver's queue (where the driver counts it; a pseudo-terminal does not)
// and less a handshake block or frame not yet acknowledged.
uint64_t OutputBytesTaken();

// ---- Stopping cleanly ----

// After a stop (cancelJob, cleared again by the caller): sends the rest of
// the command the port or file took only in part, and drops the commands
// that waited behind it in the serial output buffer, so that the stream
// ends on a whole command. Returns 1, or 0 when that rest could not be sent.
int FinishStoppedCommand();
// While a stopped job finishes its last command and lifts the knife, a
// cutter that takes nothing for `ms` milliseconds is let go at once and
// without a message (the user stopped the job already). 0 ends the grace.
void SetStopGrace(int32_t ms);
// Whether the job's serial port was given up on (the cutter went away, or
// took no data for DEVICETIMEOUT, also while the close waited for it), the
// user told already: a job that ends so is not done.
bool OutputGivenUp();

// ---- Handshake protocols (families 7 and 8) ----
// The engine's calls; the protocol steps behind them are private to output/.

// Family 7: collects a point; sends full blocks. Returns 1, or 0 when a block
// exchange was stopped.
int SAddPoint(int32_t command, int32_t x, int32_t y);
// Family 7: sends the collected points as one block (finalBlock 1: the last
// of the plot; speedFromFF 1: speed number from ffText). Returns 1, or 0 when stopped.
int SFinishBlock(int finalBlock, int speedFromFF);

// Family 8: appends a command ('C' move, 'D' cut) to the frame; flushes a
// full frame. Returns 1, or 0 when the flush failed.
int HAddCommand(char command, int32_t x, int32_t y);
// Family 8: sends the collected commands (finalFrame 1: the last of the
// plot). Returns 1, or 0 when the exchange failed or was stopped.
int HFlush(int finalFrame);
// Family 8: sends the parameter value (ms is unused) until the device takes
// it. Returns 1, or 0 when stopped.
int HSetParameter(int32_t value, int ms);
// Family 8: the plot end exchange, with a parameter first when value is not
// 0; ms is the pause before each status read. Returns 1, or 0 when stopped.
int HEndPlot(int32_t value, int ms);

// ---- Family 9 (rotary cutter) ----

// Results of RotaryCheckReady.
inline constexpr int kRotaryReady = 1;       // the device is ready (or no serial port)
inline constexpr int kRotaryStopped = 0;     // stopped, or the device given up on (told)
inline constexpr int kRotaryWasStarted = -1; // the roll had to be set up first: the job ends
// The device start: the status poll until ready, then the state query; a
// roll that is not set up gets the start record and is queried until ready.
int RotaryCheckReady();
// Writes the block of rgBuffer out in the middle of a plot: over a serial
// port when the device reports ready, into a file as it is; a parallel port
// drops it. Returns 1, or 0 when stopped, given up on, or the write failed.
int RotaryFlushBlock();
