// Serial ports over the terminal interface (termios). Works on real ports
// (/dev/ttyS*, /dev/ttyUSB*) and on pseudo-terminals, which lack modem lines
// and a transmit-queue count: those are treated as absent, not as errors.
//
// Ports are opened non-blocking: reads return at once with what is there, and
// writes wait for room with poll(), bounded by the caller's time.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/serial.h"
#include "platform/api/status.h"

namespace {

thread_local int lastError = 0;

int Fail(int dosCode) {
  lastError = dosCode;
  return -1;
}

struct Rate {
  uint32_t bps;
  speed_t code;
};
constexpr Rate kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

bool SpeedCode(uint32_t bps, speed_t* code) {
  for (const Rate& r : kRates)
    if (r.bps == bps) {
      *code = r.code;
      return true;
    }
  return false;
}

uint32_t SpeedBps(speed_t code) {
  for (const Rate& r : kRates)
    if (r.code == code) return r.bps;
  return 0;
}

// The errno that stands for a DOS code, for the system's text.
int ErrnoOf(int dosCode) {
  switch (dosCode) {
    case kDosFileNotFound:
    case kDosPathNotFound: return ENOENT;
    case kDosTooManyOpenFiles: return EMFILE;
    case kDosAccessDenied: return EACCES;
    case kDosInvalidHandle: return EBADF;
    case kDosNotEnoughMemory: return ENOMEM;
    case kDosWriteProtect: return EROFS;
    case kDosWriteFault:
    case kDosReadFault:
    case kDosGeneralFailure: return EIO;
    case kDosSharingViolation:
    case kDosLockViolation: return EBUSY;
    case kDosFileExists: return EEXIST;
    case kDosInvalidParameter: return EINVAL;
    default: return 0;
  }
}

void SetModemLine(int fd, int line, bool on) {
  // Ptys have no modem lines; the request then fails and is of no matter.
  ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace


int SerialOpenDevice(const std::string& deviceName) {
  std::string path = ResolveSerialPort(deviceName);
  // Non-blocking: a real port would otherwise wait for carrier at open.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(DosErrorFromErrno(errno));
  // 0 names "never opened" in the port record: keep clear of the low numbers.
  if (fd < 3) {
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    if (moved < 0) return Fail(DosErrorFromErrno(errno));
    fd = moved;
  }
  // Not shared: another program (or a second opening) finds the port in use.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    return Fail(err == EWOULDBLOCK ? kDosSharingViolation : DosErrorFromErrno(err));
  }
  ::ioctl(fd, TIOCEXCL);
  return fd;
}

void SerialCloseDevice(int handle) {
  if (handle < 0) return;
  // The exclusive mode stays with the terminal while anyone else holds it
  // open (the far side of a pseudo-terminal, a device simulator): the next
  // opening of the port would then be refused as busy.
  ::ioctl(handle, TIOCNXCL);
  ::close(handle);
}

bool SerialPurgeQueue(int handle, bool transmit) {
  if (::tcflush(handle, transmit ? TCOFLUSH : TCIFLUSH) != 0) {
    Fail(DosErrorFromErrno(errno));
    return false;
  }
  return true;
}

int SerialReadSome(int handle, void* data, int n) {
  if (n <= 0) return 0;
  for (;;) {
    ssize_t r = ::read(handle, data, static_cast<size_t>(n));
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return Fail(DosErrorFromErrno(errno));
  }
}

// Counted for the progress of a job (platform/api/status.h).
static uint64_t gSerialBytesWritten = 0;
uint64_t SerialBytesWritten() { return gSerialBytesWritten; }

int SerialWriteSome(int handle, const void* data, int n, int waitMs) {
  if (n <= 0) return 0;
  uint32_t start = TickCount();
  for (;;) {
    ssize_t w = ::write(handle, data, static_cast<size_t>(n));
    if (w > 0) {
      gSerialBytesWritten += static_cast<uint64_t>(w);
      return static_cast<int>(w);
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(DosErrorFromErrno(errno));
    // No room (flow control, a slow device): wait for some, within the time.
    uint32_t spent = TickCount() - start;
    if (waitMs <= 0 || spent >= static_cast<uint32_t>(waitMs)) return 0;
    struct pollfd p = {handle, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(static_cast<uint32_t>(waitMs) - spent));
    if (r < 0 && errno != EINTR) return Fail(DosErrorFromErrno(errno));
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) return Fail(kDosWriteFault);
  }
}

bool SerialGetQueueCounts(int handle, SerialQueueCounts* out) {
  int in = 0;
  if (::ioctl(handle, FIONREAD, &in) != 0) {
    Fail(DosErrorFromErrno(errno));
    return false;
  }
  int pending = 0;
  if (::ioctl(handle, TIOCOUTQ, &pending) != 0) pending = 0;  // not every driver counts
  out->inQueue = in > 0 ? static_cast<uint32_t>(in) : 0;
  out->outQueue = pending > 0 ? static_cast<uint32_t>(pending) : 0;
  // A pseudo-terminal keeps no count of what waits for the far side (and
  // tcdrain returns at once), so a cutter that stops reading goes unseen
  // until some 20 kB have piled up. What it does show is a far side that
  // holds us off with XOFF, or a buffer left to fill: the port then takes
  // no byte, and poll says so without writing one.
  struct pollfd p = {handle, POLLOUT, 0};
  out->held = ::poll(&p, 1, 0) == 0;
  return true;
}

bool SerialGetSettings(int handle, SerialSettings* out) {
  struct termios t;
  if (::tcgetattr(handle, &t) != 0) {
    Fail(DosErrorFromErrno(errno));
    return false;
  }
  SerialSettings s{};
  s.baudRate = SpeedBps(::cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5: s.byteSize = 5; break;
    case CS6: s.byteSize = 6; break;
    case CS7: s.byteSize = 7; break;
    default: s.byteSize = 8; break;
  }
  if (!(t.c_cflag & PARENB))
    s.parity = kParityNone;
  else if (t.c_cflag & CMSPAR)
    s.parity = (t.c_cflag & PARODD) ? kParityMark : kParitySpace;
  else
    s.parity = (t.c_cflag & PARODD) ? kParityOdd : kParityEven;
  s.stopBits = (t.c_cflag & CSTOPB) ? kTwoStopBits : kOneStopBit;
  s.outX = (t.c_iflag & IXON) != 0;
  s.inX = (t.c_iflag & IXOFF) != 0;
  s.xonChar = static_cast<char>(t.c_cc[VSTART]);
  s.xoffChar = static_cast<char>(t.c_cc[VSTOP]);
  bool rtscts = (t.c_cflag & CRTSCTS) != 0;
  s.outxCtsFlow = rtscts;
  s.rtsControl = rtscts ? kRtsHandshake : kRtsEnable;
  int lines = 0;
  s.dtrControl = ::ioctl(handle, TIOCMGET, &lines) == 0 && !(lines & TIOCM_DTR) ? kDtrDisable
                                                                                : kDtrEnable;
  *out = s;
  return true;
}

bool SerialSetSettings(int handle, const SerialSettings& s) {
  speed_t speed;
  if (!SpeedCode(s.baudRate, &speed) || s.byteSize < 5 || s.byteSize > 8 || s.parity > kParitySpace ||
      s.stopBits > kTwoStopBits) {
    Fail(kDosInvalidParameter);
    return false;
  }
  struct termios t;
  if (::tcgetattr(handle, &t) != 0) {
    Fail(DosErrorFromErrno(errno));
    return false;
  }
  // Raw bytes both ways: no line editing, echo, signals or translation.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK | IGNPAR);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CREAD | CLOCAL;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[s.byteSize - 5];
  switch (s.parity) {
    case kParityOdd: t.c_cflag |= PARENB | PARODD; break;
    case kParityEven: t.c_cflag |= PARENB; break;
    case kParityMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case kParitySpace: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // One and a half stop bits exist only with 5 data bits, where the line
  // sends them for the two-stop-bit setting.
  if (s.stopBits != kOneStopBit) t.c_cflag |= CSTOPB;
  if (s.outX) t.c_iflag |= IXON;
  if (s.inX) t.c_iflag |= IXOFF;
  if (s.outX || s.inX) {
    t.c_cc[VSTART] = static_cast<cc_t>(s.xonChar ? s.xonChar : 0x11);
    t.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar ? s.xoffChar : 0x13);
  }
  if (s.outxCtsFlow || s.rtsControl == kRtsHandshake) t.c_cflag |= CRTSCTS;
  // Reads return at once with what is there.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 ||
      ::tcsetattr(handle, TCSANOW, &t) != 0) {
    Fail(DosErrorFromErrno(errno));
    return false;
  }
  SetModemLine(handle, TIOCM_DTR, s.dtrControl != kDtrDisable);
  if (s.rtsControl == kRtsEnable || s.rtsControl == kRtsDisable)
    SetModemLine(handle, TIOCM_RTS, s.rtsControl == kRtsEnable);
  return true;
}

bool SerialSetEventMask(int handle, uint32_t /*mask*/) {
  // Nothing waits on port events here; the mask is accepted for an open port.
  if (::fcntl(handle, F_GETFD) < 0) {
    Fail(kDosInvalidHandle);
    return false;
  }
  return true;
}

int SerialLastError() { return lastError; }

std::string SystemErrorText(int code) {
  int err = ErrnoOf(code);
  if (err == 0) return "Error " + std::to_string(code);
  char buf[256];
  // The GNU strerror_r returns the text (not always in buf).
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return text ? text : "Error " + std::to_string(code);
}
