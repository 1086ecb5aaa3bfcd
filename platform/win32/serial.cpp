// Serial ports through the communications API: "COMn" opens the system's
// port (\\.\COMn, so that ports above 9 open too); reads return at once with
// what has arrived, writes wait for room at most the caller's time.
#include <string>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/serial.h"
#include "platform/api/status.h"
#include "platform/win32/win32.h"

namespace {

// Per thread, so each thread's SerialLastError reports its own last failure.
thread_local int lastError = 0;

// Returns -1 so int callers can return it directly; bool callers write Fail(...), false.
int Fail(DWORD error) {
  lastError = DosErrorFromSystem(error);
  return -1;
}

HANDLE Port(int handle) {
  HANDLE h = SystemHandle(handle);
  // A closed or never-issued number reports an invalid handle instead of a system code.
  if (h == INVALID_HANDLE_VALUE) lastError = kDosInvalidHandle;
  return h;
}

// Reads never wait; a write's total time is set per call.
bool SetTimeouts(HANDLE h, DWORD writeMs) {
  COMMTIMEOUTS t{};
  // A MAXDWORD interval with zero read totals makes ReadFile return at once with whatever is
  // buffered, possibly nothing.
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = 0;
  // With both write totals zero the system sets no write time limit; SerialWriteSome always sets a
  // nonzero constant before it writes.
  t.WriteTotalTimeoutConstant = writeMs;
  return ::SetCommTimeouts(h, &t) != 0;
}

// Counts the bytes accepted by every port together, including partial writes that ended in a
// timeout or an error.
uint64_t gBytesWritten = 0;

}  // namespace

int SerialOpenDevice(const std::string& deviceName) {
  const std::string path = ResolveSerialPort(deviceName);
  // Not shared: another program (or a second opening) finds the port in use.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    // Another holder of the port shows up as access denied; it is reported as a sharing violation.
    return Fail(e == ERROR_ACCESS_DENIED ? ERROR_SHARING_VIOLATION : e);
  }
  if (!SetTimeouts(h, 0)) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(h);
    return Fail(e);
  }
  return AddSystemHandle(h);
}

void SerialCloseDevice(int handle) {
  HANDLE h = TakeSystemHandle(handle);
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

bool SerialPurgeQueue(int handle, bool transmit) {
  HANDLE h = Port(handle);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (!::PurgeComm(h, transmit ? PURGE_TXABORT | PURGE_TXCLEAR : PURGE_RXABORT | PURGE_RXCLEAR))
    return Fail(::GetLastError()), false;
  return true;
}

int SerialReadSome(int handle, void* data, int n) {
  if (n <= 0) return 0;
  HANDLE h = Port(handle);
  if (h == INVALID_HANDLE_VALUE) return -1;
  DWORD got = 0;
  if (!::ReadFile(h, data, static_cast<DWORD>(n), &got, nullptr)) return Fail(::GetLastError());
  return static_cast<int>(got);
}

uint64_t SerialBytesWritten() { return gBytesWritten; }

int SerialWriteSome(int handle, const void* data, int n, int waitMs) {
  if (n <= 0) return 0;
  HANDLE h = Port(handle);
  if (h == INVALID_HANDLE_VALUE) return -1;
  // A write that cannot wait still gets a moment: the driver takes the bytes
  // in that time unless flow control holds them.
  if (!SetTimeouts(h, waitMs > 0 ? static_cast<DWORD>(waitMs) : 1)) return Fail(::GetLastError());
  DWORD put = 0;
  const BOOL ok = ::WriteFile(h, data, static_cast<DWORD>(n), &put, nullptr);
  // Bytes are counted before the error check, so a write that failed after taking some still
  // counts them.
  gBytesWritten += put;
  if (!ok && put == 0) {
    const DWORD e = ::GetLastError();
    // A timeout is not an error: a write of 100 bytes that times out after 40 returns 40, and one
    // that took none returns 0 rather than -1.
    if (e != ERROR_TIMEOUT && e != ERROR_SEM_TIMEOUT) return Fail(e);
  }
  return static_cast<int>(put);
}

bool SerialGetQueueCounts(int handle, SerialQueueCounts* out) {
  HANDLE h = Port(handle);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD errors = 0;
  COMSTAT stat{};
  // ClearCommError also clears the port's error state as it reads the queue sizes.
  if (!::ClearCommError(h, &errors, &stat)) return Fail(::GetLastError()), false;
  out->inQueue = stat.cbInQue;
  out->outQueue = stat.cbOutQue;
  return true;
}

bool SerialInputWaiting(int handle) {
  // SystemHandle rather than Port: this poll, made from WaitForEvent, leaves lastError alone.
  HANDLE h = SystemHandle(handle);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD errors = 0;
  COMSTAT stat{};
  return ::ClearCommError(h, &errors, &stat) && stat.cbInQue > 0;
}

bool SerialGetSettings(int handle, SerialSettings* out) {
  HANDLE h = Port(handle);
  if (h == INVALID_HANDLE_VALUE) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) return Fail(::GetLastError()), false;
  out->baudRate = dcb.BaudRate;
  out->byteSize = dcb.ByteSize;
  out->parity = dcb.Parity;
  out->stopBits = dcb.StopBits;
  out->outX = dcb.fOutX;
  out->inX = dcb.fInX;
  out->xonChar = dcb.XonChar;
  out->xoffChar = dcb.XoffChar;
  out->xonLim = dcb.XonLim;
  out->xoffLim = dcb.XoffLim;
  out->outxCtsFlow = dcb.fOutxCtsFlow;
  out->outxDsrFlow = dcb.fOutxDsrFlow;
  out->dtrControl = static_cast<uint8_t>(dcb.fDtrControl);
  out->rtsControl = static_cast<uint8_t>(dcb.fRtsControl);
  return true;
}

bool SerialSetSettings(int handle, const SerialSettings& s) {
  HANDLE h = Port(handle);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Ranges the DCB fields accept: byte size 5 to 8, parity 0 to 4, stop bits 0 to 2, DTR control 0
  // to 2 and RTS control 0 to 3.
  if (s.byteSize < 5 || s.byteSize > 8 || s.parity > 4 || s.stopBits > 2 || s.dtrControl > 2 ||
      s.rtsControl > 3) {
    lastError = kDosInvalidParameter;
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // The current state is read first so that fields this function does not set keep their values.
  if (!::GetCommState(h, &dcb)) return Fail(::GetLastError()), false;
  dcb.BaudRate = s.baudRate;
  // Binary mode is always set, and parity checking is switched on for any parity other than none.
  dcb.fBinary = TRUE;
  dcb.ByteSize = s.byteSize;
  dcb.Parity = s.parity;
  dcb.fParity = s.parity != NOPARITY;
  dcb.StopBits = s.stopBits;
  dcb.fOutX = s.outX;
  dcb.fInX = s.inX;
  dcb.XonChar = s.xonChar;
  dcb.XoffChar = s.xoffChar;
  dcb.XonLim = s.xonLim;
  dcb.XoffLim = s.xoffLim;
  dcb.fOutxCtsFlow = s.outxCtsFlow;
  dcb.fOutxDsrFlow = s.outxDsrFlow;
  dcb.fDtrControl = s.dtrControl;
  dcb.fRtsControl = s.rtsControl;
  if (!::SetCommState(h, &dcb)) return Fail(::GetLastError()), false;
  return true;
}

bool SerialSetEventMask(int handle, uint32_t mask) {
  HANDLE h = Port(handle);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (!::SetCommMask(h, mask)) return Fail(::GetLastError()), false;
  return true;
}

int SerialLastError() { return lastError; }

std::string SystemErrorText(int code) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // Without a system text the result is "Error " and the number, as "Error 5"; trailing CR, LF and
  // spaces are trimmed either way.
  std::string out = n && text ? std::string(text, n) : "Error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}
