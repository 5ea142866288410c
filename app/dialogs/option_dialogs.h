#pragma once
// The Options and Help dialogs: Settings, Editing Options and About.

#include <QString>

#include "program/settings.h"
#include "view/spectrogram.h"

class QWidget;

namespace sonorell {
class Sound;
}

namespace sonorell::ui {

namespace settings_id {
inline constexpr int SoundPath = 101, SaveWindowPositions = 102, DecodeTo8Bits = 103, QuickSelect = 104,
                     UserZoom = 105, GraphAveraging = 106, AllowUndo = 107, GraphPeaks = 108, DragMarksBlock = 109,
                     MarkerKeys = 110;
}
namespace editing_id {
inline constexpr int Left = 103, Right = 104, Both = 105, ModifyOutsideBlock = 106, UndoLevels = 107,
                     UndoBudget = 108, AskBeforeRecording = 109;
// The spectrogram's group.
inline constexpr int SpectrogramPoints = 120, LinearFrequency = 121, LogFrequency = 122;
}
namespace about_id {
inline constexpr int Picture = 100, Version = 105, FreeMemory = 106;
}

// "Settings": edits a copy of `options`; on OK writes the "Settings" keys to `store`, makes
// the copy the program's options and sets `workingUserZoom`. `averagingChanged` tells the
// caller to redraw every sound window ("Graph averaging" or "Graph peaks" changed). "Allow
// undo" is grey without an undo store, "Graph averaging" while "Graph peaks" is ticked.
bool runSettingsDialog(QWidget* parent, SettingsStore& store, AppOptions& options, double& workingUserZoom,
                       bool undoAvailable, bool& averagingChanged);

// The program's undo options, which the Editing Options dialog edits beside the sound's
// own: "Undo levels", "Undo disk budget" (MiB) and "Ask before recording over a block".
struct UndoOptionsEdit {
    SettingsStore& store;
    AppOptions& options;
    bool changed = false;  // set on OK when the levels or the budget changed
};

// "Editing Options" for the active sound: its channel editing mode (stereo only) and
// "Modify outside block"; with `undo`, also the undo options, written to its settings on
// OK; with `spectrogram`, the spectrogram's window size and frequency scale for every
// window (changed only by OK). Returns true when the channel mode changed (redraw the window).
bool runEditingDialog(QWidget* parent, Sound& sound, UndoOptionsEdit* undo = nullptr,
                      view::SpectrogramOptions* spectrogram = nullptr);

// "About Sonorell": the picture, the version and the free memory.
void runAboutDialog(QWidget* parent);

}  // namespace sonorell::ui
