// The scripted backend's part of the dialogs (the screen's size) and the
// recorded progress lines.
#include "platform/fake/fake_dialog.h"

#include "platform/api/dialog.h"
#include "platform/api/status.h"

namespace {
int gScreenWidth = 1024;
int gScreenHeight = 768;
std::vector<fake::Status> gStatus;
}  // namespace

namespace fake {
void SetScreenSize(int width, int height) {
  gScreenWidth = width;
  gScreenHeight = height;
}
const std::vector<Status>& StatusLines() { return gStatus; }
void ClearStatusLines() { gStatus.clear(); }
}  // namespace fake

void ScreenSize(int* width, int* height) {
  *width = gScreenWidth;
  *height = gScreenHeight;
}

void ShowTrayStatus(const char* text, int tenth) { gStatus.push_back({text ? text : "", tenth}); }
