// bladerun-output-driver: drives the output channel over a real port, as the
// plot engine would, for the integration tests with bladerun-devsim.
//
// It opens COM1: (through <windir>/dosdevices/com1), sends a generated job of
// the chosen family, closes the output and prints "key value" lines: the
// result (ok, cancelled, failed), the CPU and wall time it used. SIGINT
// cancels the job the way the user's stop does (cancelJob).
#include <sys/resource.h>
#include <time.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <string>

#include "output/output.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/posix/host_options.h"
#include "records/records.h"
#include "tests/integration/text_job.h"

namespace {

// Point i of a generated family 7 or 8 job.
void Point(int i, int32_t* x, int32_t* y, bool* draw) {
  *draw = i % 10 != 0;
  *x = (i * 37) % 30000;
  *y = (i * 91) % 20000 + (i % 50 == 25 ? 50000 : 0);  // now and then a long way (absolute)
}

intptr_t DriverWindow(WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  if (message == kMsgClose) gRecords->app->cancelJob = 1;  // SIGINT: the user's stop
  return 0;
}

double CpuMs() {
  struct rusage u;
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

int SendText(int lines, int length) {
  PortRecord& port = *gRecords->port;
  for (int i = 0; i < lines; ++i) {
    std::string line = TextLine(i, length);
    std::memset(port.lineBuffer, 0, sizeof port.lineBuffer);
    std::memcpy(port.lineBuffer, line.data(), std::min(line.size(), sizeof port.lineBuffer - 1));
    if (lineFeed() < 0) return 0;
  }
  return 1;
}

int SendFamily7(int points) {
  HandshakeRecord& hs = *gRecords->handshake;
  for (int i = 0; i < points; ++i) {
    int32_t x, y;
    bool draw;
    Point(i, &x, &y, &draw);
    y %= 30000;
    if (!SAddPoint(draw ? 1553 : 1552, x, y)) return 0;
  }
  if (!SFinishBlock(1, 0)) return 0;  // the plot end
  hs.sMaxX = hs.sEndX = 0;
  return gRecords->app->cancelJob ? 0 : 1;
}

int SendFamily8(int points) {
  HandshakeRecord& hs = *gRecords->handshake;
  for (int i = 0; i < points; ++i) {
    int32_t x, y;
    bool draw;
    Point(i, &x, &y, &draw);
    if (!HAddCommand(draw ? 'D' : 'C', x, y)) return 0;
  }
  // The plot end, in the engine's order.
  if (!HAddCommand('C', hs.hMaxX, 0) || !HFlush(1) || !HEndPlot(0, 500) ||
      !HSetParameter(hs.hLastX, 500))
    return 0;
  std::printf("end_position %d\n", hs.hLastX);
  hs.hMaxX = hs.hLastX = 0;
  hs.hFirstFrame = 1;
  return 1;
}

int SendFamily9(int records) {
  RgRecord& rg = *gRecords->rg;
  for (int i = 0; i < records; ++i) {
    if (rg.rgLength > 7500 && lineFeed() <= 0) return 0;
    uint8_t* r = rg.rgBuffer.data() + rg.rgLength;
    int32_t z = i, a = i * 3, b = i * 5;
    const uint8_t record[15] = {0x36, uint8_t(z), uint8_t(z >> 8), uint8_t(z >> 16), 0x66, 0x87, 0x45,
                                uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(b),
                                uint8_t(b >> 8), uint8_t(b >> 16), 0x66, 0x87};
    std::memcpy(r, record, sizeof record);
    rg.rgLength += 15;
  }
  return 1;  // the rest goes with the end mark when the output closes
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Drives the output channel over COM1: with a generated job."};
  std::string family = "text";
  HostOptions host;
  host.batch = true;
  int lines = 100, lineLength = 60, points = 1000, bufferSize = 4096, retryWait = 500,
      replyTimeout = 250;
  app.add_option("--family", family)->check(CLI::IsMember({"text", "7", "8", "9"}));
  app.add_option("--windir", host.windir);
  app.add_option("--lines", lines);
  app.add_option("--line-length", lineLength)->check(CLI::Range(4, 500));
  app.add_option("--points", points);
  app.add_option("--buffer-size", bufferSize);
  app.add_option("--retry-wait", retryWait);
  app.add_option("--reply-timeout", replyTimeout);
  CLI11_PARSE(app, argc, argv);

  SetHostOptions(host);
  InstallSignalHandlers();
  if (!AllocateRecords()) return 1;
  SetDefaults();
  AppRecord& a = *gRecords->app;
  PortRecord& port = *gRecords->port;
  JobRecord& job = *gRecords->job;
  a.resourceLibrary = LoadResourceLibrary("BLADERUN.DLX");
  RegisterWindowClass("OutputDriver", DriverWindow);
  a.mainWindow = a.ownerWindow = CreateHiddenWindow("OutputDriver", "driver");
  SetOutsideEventWindow(a.ownerWindow);

  job.header = new HeaderBlock{};
  std::strcpy(job.header->text(hdr::init1b), "40");
  job.header->set(hdr::feedAddition, int16_t{10});
  job.deviceScale = 0.4;
  job.deviceFamily = DeviceFamilyFromNumber(family == "text" ? 0 : std::stoi(family));
  std::strcpy(port.portName, "COM1:");
  port.portMode = kPortModeCom;
  port.bufferSize = bufferSize;
  port.retryWait = retryWait;
  gRecords->handshake->replyTimeout = replyTimeout;
  port.buffer.assign(static_cast<size_t>(bufferSize) + 100, '\0');
  port.bufferCount = 0;

  uint32_t start = TickCount();
  int opened = OpenOutput();
  std::printf("open %d\n", opened);
  int ok = 0;
  if (opened == 1) {
    if (family == "text") ok = SendText(lines, lineLength);
    if (family == "7") ok = SendFamily7(points);
    if (family == "8") ok = SendFamily8(points);
    if (family == "9") ok = SendFamily9(points);
    CloseOutput();
  }
  const char* result = a.cancelJob ? "cancelled" : ok ? "ok" : "failed";
  std::printf("result %s\ncpu_ms %.1f\nwall_ms %u\n", result, CpuMs(), TickCount() - start);
  std::fflush(stdout);
  int code = a.cancelJob ? 3 : ok ? 0 : 1;
  if (a.resourceLibrary) FreeResourceLibrary(a.resourceLibrary);
  FreeRecords();
  return code;
}
