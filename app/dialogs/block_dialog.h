#pragma once
// Edit > "Block...": the block's start and finish typed as times in the time format
// (seconds, h:mm:ss.mmm or frames). A wrong entry is said in a message and the dialog
// comes back with what was typed.

#include <cstdint>

#include "view/time_format.h"

class QWidget;

namespace sonorell {
class Sound;
}

namespace sonorell::ui {

namespace block_id {
inline constexpr int Start = 101, Finish = 102;
}

// True (with start and finish set) when the dialog ended with OK and valid times; false
// when it was cancelled.
bool runBlockDialog(QWidget* parent, const Sound& sound, view::TimeFormat format, int32_t& start, int32_t& finish);

}  // namespace sonorell::ui
