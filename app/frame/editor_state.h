#pragma once
// What the editor keeps for its whole run: the settings file and the records read from
// it at start-up, and the one undo store. The frame owns one of these.

#include <memory>

#include "edit/undo_store.h"
#include "program/settings.h"

namespace sonorell::ui {

struct EditorState {
    SettingsStore settings;
    FramePlacement placement;
    AppOptions options;
    double workingUserZoom = kDefaultUserZoom;
    DisplayColours colours;
    std::unique_ptr<UndoStore> undo;
};

}  // namespace sonorell::ui
