#pragma once
// The parameter prompts of the edit and effect commands: the one-number prompt (a label
// and an editable list of presets) and the Echo, Resample and Transpose dialogs. Each
// returns true when it ended with OK, having then written the accepted values back;
// Cancel writes nothing. Wrong entries are refused with the field messages and the
// dialog stays open.

#include <QString>

#include <cstdint>
#include <string_view>

#include "program/range_spec.h"

class QWidget;

namespace sonorell::ui {

// Control ids of the prompts.
namespace prompt_id {
inline constexpr int Label = 101;       // the one-number prompt's label
inline constexpr int Value = 102;       // its editable list
inline constexpr int EchoDelayLabel = 101, EchoDelay = 102, EchoVolumeLabel = 103, EchoVolume = 104,
                     EchoReverb = 105;
inline constexpr int ResampleRate = 101, ResampleInterpolate = 102;
inline constexpr int OriginalPitch = 101, NewPitch = 102;
}  // namespace prompt_id

// The editable lists of the prompts take at most 7 typed characters.
inline constexpr std::size_t kPromptTextLimit = 8;

// The one-number prompt: caption, the label "Field (min - maxunit):", and the presets.
// It starts with `value` when that is in range, else with the record's default preset.
bool promptInteger(QWidget* parent, const QString& caption, std::string_view fieldName, std::string_view unit,
                   const IntRangeSpec& spec, int32_t& value);
bool promptReal(QWidget* parent, const QString& caption, std::string_view fieldName, std::string_view unit,
                const RealRangeSpec& spec, double& value);

// "Echo": delay, volume and Reverb, starting from and stored to the remembered echo
// values. The feedback question for reverb above 100% is the echo command's, not the
// dialog's.
bool runEchoDialog(QWidget* parent);

// "Resample": the new rate, starting at `rate` (the sound's own), and "Interpolate",
// ticked at every opening; both are written back on OK.
bool runResampleDialog(QWidget* parent, int32_t& rate, bool& interpolate);

// "Transpose": the original and the new pitch, from and to the remembered note indices.
bool runTransposeDialog(QWidget* parent);

}  // namespace sonorell::ui
