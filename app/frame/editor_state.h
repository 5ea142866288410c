#pragma once
// What the editor keeps for its whole run: the settings file and the records read from
// it at start-up, and the one undo store. The frame owns one of these.

#include <memory>

#include "edit/undo_store.h"
#include "program/settings.h"
#include "view/spectrogram.h"

namespace sonorell::ui {

struct EditorState {
    SettingsStore settings;
    FramePlacement placement;
    AppOptions options;
    double workingUserZoom = kDefaultUserZoom;
    DisplayColours colours;
    std::unique_ptr<UndoStore> undo;
    // The spectrogram's window size and frequency scale (Editing Options), for every window.
    view::SpectrogramOptions spectrogram{};
};

}  // namespace sonorell::ui
