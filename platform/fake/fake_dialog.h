// Scripted dialogs and the progress line. Tests act on an open dialog through
// platform/common/dialog_state.h (UserSelectLines, UserPressButton) and read
// what it shows from DialogStateOf.
#pragma once

#include <string>
#include <vector>

namespace fake {

// The screen size ScreenSize reports (1024 x 768 until set).
void SetScreenSize(int width, int height);

// The progress lines shown (ShowTrayStatus), in order; a null text is "".
struct Status {
  std::string text;
  int tenth;
};
const std::vector<Status>& StatusLines();
void ClearStatusLines();

}  // namespace fake
