// A cutter of a handshake dialect played in-process on a pseudo-terminal,
// for recordings: it answers the program as the device model does and keeps
// every byte it receives.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace devsim {
class DeviceModel;
}

namespace preview {

class PtyDevice {
 public:
  PtyDevice();
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  // Opens the pseudo-terminal, links its device path at `link` and starts
  // answering as a device of `family` ("7", "8", "9" or "text"). False
  // with *error when any of it fails.
  bool Start(const std::string& family, const std::string& link, std::string* error);
  // Takes what is still under way, then stops answering. Returns every byte
  // received.
  std::string Stop();

 private:
  void Serve();

  int master_ = -1, slave_ = -1;
  std::string link_;
  std::unique_ptr<devsim::DeviceModel> model_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string received_;
};

}  // namespace preview
