#pragma once
// The dialogs of the File commands: New, Raw File Format and Export. (The open and save
// file dialogs themselves are Qt's.)

#include <QString>

#include <optional>

#include "dialogs/dialog_values.h"

class QWidget;

namespace sonorell::ui {

namespace new_id {
inline constexpr int Bits8 = 101, Bits16 = 102, Mono = 103, Stereo = 104, Rate = 105, Time = 106;
}
namespace raw_id {
inline constexpr int MuLaw = 101, Bits8 = 102, Bits12 = 103, Bits16 = 104, Mono = 105, Stereo = 106,
                     Signed = 107, ByteSwap = 108, Rate = 109, FileTitle = 110;
}
namespace export_id {
inline constexpr int Formats = 101, Attributes = 102;
}

// "New Wave": sample size, channels, rate and time in seconds. On OK the values hold the
// choices (pass newDialogMemory() so that the next New shows them again).
bool runNewDialog(QWidget* parent, NewSoundValues& values);

// "Raw File Format" for a file no reader recognised; `fileTitle` is the file's name.
// On OK the values hold the choices (pass rawDialogMemory()); rawEncoding() gives the
// encoding to read with.
bool runRawDialog(QWidget* parent, const QString& fileTitle, RawDialogValues& values);

// "Export": a format from the engine's export table and one of its attributes. The first
// format and its first attribute are selected at every opening.
std::optional<ExportChoice> runExportDialog(QWidget* parent);

}  // namespace sonorell::ui
