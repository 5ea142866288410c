#pragma once
// The texts a sound window shows: the frame's nine status fields, the window caption,
// and the texts of a dead window and of the closing question. Numbers are printed the
// same whatever the process locale.
//
// Usage:
//   StatusFields f = statusFields(sound, viewRatio(v, lay.graph.width()));
//   for (int i = 0; i < kStatusFieldCount; ++i) frame.setStatusText(i, f[i]);
//   // after a marker change only fields 6 and 7, after a zoom only field 8:
//   frame.setStatusText(8, zoomText(r, sound.frameCount == 0));
//   setWindowTitle(QString::fromStdString(windowCaption(slot, "DRUMS.WAV")));

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonorell {
class Sound;
}

namespace sonorell::view {

inline constexpr int kStatusFieldCount = 9;
using StatusFields = std::array<std::string, kStatusFieldCount>;

// The fields of a sound whose view shows `ratio` samples per pixel:
//   0 "44100 Hz"          rate
//   1 "176400 bytes"      block align × frames
//   2 "12.07s"            length (lengthText)
//   3 "Changed" / "Original"
//   4 the format as describeFormat gives it, then "(lower quality) " when the sound lost
//     precision on reading
//   5 "Mono" / "Stereo" (both channels edited), "Left", "Right"
//   6 "400 bytes"         block align × the block's frames (0 when the sound is empty)
//   7 "0.01s"             the block's length (lengthText)
//   8 the zoom (zoomText)
StatusFields statusFields(const Sound& sound, double ratio);

// Fields 6 and 7 alone, for a change of the markers.
std::array<std::string, 2> selectionFields(const Sound& sound);

// "%d.%02ds" of h = frames × 100 ÷ rate (whole hundredths, truncated, in 64 bits): 3
// frames at 8000 Hz read "0.00s", one hour at 44.1 kHz "3600.00s". A rate of 0 or less
// counts as 1.
std::string lengthText(int64_t frames, int32_t rate);

// "Zoom:  1 : 0.25" (r < 1, five significant digits) or "Zoom:  1 : 10      " (r ≥ 1,
// padded to eight characters); "Undefined" for an empty sound. A view of one frame has
// the ratio 0; with "Corrected Texts" on and the graph's width given, it reads as the one
// frame spread over that width ("Zoom:  1 : 0.0025" over 400 pixels).
std::string zoomText(double ratio, bool empty, int graphWidth = 0);
// Shorter forms of a zoom text for a field too narrow for it, longest first, ending with
// the number alone: "Zoom: 1 : 110.248", "1 : 110.248", "110.248".
std::vector<std::string> shorterZoomTexts(std::string_view text);

// Field 3 for the modified flag.
std::string_view modifiedText(bool modified);

// A window whose sound reports an error becomes a dead window on activation: after the
// message below, its fields are all empty but field 4.
inline constexpr std::string_view kDeadWindowText = "Dead window.  Please close.";
inline constexpr std::string_view kActivationErrorCaption = "Activation Error";
inline constexpr std::string_view kActivationErrorText = "An error has left this window invalid!";
StatusFields deadWindowFields();

// The caption "2 - DRUMS.WAV" of the window in registry slot 1 (slot + 1 is shown).
std::string windowCaption(int slot, std::string_view title);

// The question before a changed sound's window closes (Yes, No, Cancel; question icon).
inline constexpr std::string_view kCloseSoundCaption = "Close Sound";
std::string closeQuestion(std::string_view title);  // "'X.WAV' has changed.\nSave changes before closing?"

}  // namespace sonorell::view
