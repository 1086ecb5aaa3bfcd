// Commands sent to the main window (wParam of kMsgCommand): the output and
// the engine tick the busy animation, the job loop blinks the continue
// question. Defined here once, below every subsystem that sends or handles them.
#pragma once

#include <cstdint>

inline constexpr uintptr_t kCommandBusyTick = 333;    // advance the busy animation
inline constexpr uintptr_t kCommandPromptTick = 444;  // blink the continue question
