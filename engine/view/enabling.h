#pragma once
// Which commands the frame offers: the rule of each command-table entry (its `enable`
// and, for the ratio zooms, its `zoomRatio`) evaluated for the active sound window.
//
// Usage (whenever the active window, its markers or view, the clipboard or the undo
// store change):
//   EnableState st{activeSound, lay.graph.width(), settings.userZoom,
//                  clipboardHasWave, undo.holdsSnapshotOf(*activeSound)};
//   for (const CommandInfo& c : commandTable()) action(c.id)->setEnabled(commandEnabled(c, st));
//   button15->setEnabled(channelButtonEnabled(st));
// With no active window pass sound = nullptr: only the Always commands stay available.
// (That New and Open are refused at five open windows is the frame's own rule.)

#include "commands/command_table.h"

namespace sonorell {
class Sound;
}

namespace sonorell::view {

struct EnableState {
    const Sound* sound = nullptr;  // the active sound window's sound; nullptr: none
    int graphWidth = 1;            // graphRect's width(); 0 or less counts as 1
    double userZoom = 5.0;         // the user zoom setting (Zoom user defined)
    bool clipboardHasSound = false;
    bool undoOwnsSound = false;    // the undo store holds a snapshot of this sound
    bool redoOwnsSound = false;    // the sound's history holds what an undo took
};

// True when the entry's rule holds. A sound whose error code is set (a dead window)
// offers only the Always commands, as if no window were active.
//
// The ratio zooms with ratio ρ (Enable::ZoomRatio, ρ the entry's zoomRatio): for ρ ≥ 1
// the sound must be longer than ρ × w frames, for ρ < 1 longer than w ÷ (1/ρ) in whole
// numbers (w ÷ 5 for 5:1); and the view must not already be at that ratio (r within
// 0.001 of ρ) starting at the start marker. Zoom user defined (Enable::ZoomUser) tests
// the user zoom u the same way but ignores where the view starts.
bool commandEnabled(const CommandInfo& command, const EnableState& state);

// Button 15, which cycles the channel editing mode: a sound with frames and two or more
// channels.
bool channelButtonEnabled(const EnableState& state);

// The channel editing mode button 15 moves to: both → left → right → both; a sound with
// one channel keeps mode 0.
int nextChannelMode(int mode, int channels);

}  // namespace sonorell::view
