#pragma once
// The dialogs of the File commands: New, Raw File Format and Export. (The open and save
// file dialogs themselves are Qt's.)

#include <QString>

#include <optional>

#include "dialogs/dialog_values.h"
#include "formats/open_sound.h"

class QWidget;

namespace sonorell {
class Sound;
}

namespace sonorell::ui {

namespace new_id {
inline constexpr int Bits8 = 101, Bits16 = 102, Mono = 103, Stereo = 104, Rate = 105, Time = 106, Bits24 = 107,
                     Float32 = 108;
}
namespace raw_id {
inline constexpr int MuLaw = 101, Bits8 = 102, Bits12 = 103, Bits16 = 104, Mono = 105, Stereo = 106,
                     Signed = 107, ByteSwap = 108, Rate = 109, FileTitle = 110;
}
namespace export_id {
inline constexpr int Formats = 101, Attributes = 102, Quality = 103;
}

// "New Wave": sample size, channels, rate and time in seconds. On OK the values hold the
// choices (pass newDialogMemory() so that the next New shows them again). With
// `widerSizes` (the "Full Precision" setting) the sizes "24 bit" and "32 bit float" are
// offered too.
bool runNewDialog(QWidget* parent, NewSoundValues& values, bool widerSizes = false);

// "Raw File Format" for a file no reader recognised; `fileTitle` is the file's name.
// On OK the values hold the choices (pass rawDialogMemory()); rawEncoding() gives the
// encoding to read with.
bool runRawDialog(QWidget* parent, const QString& fileTitle, RawDialogValues& values);

// "Export": a format from the engine's export table (its first or its full lists) and one
// of its attributes, and for Ogg, Opus and MP3 a quality (shown from `quality`, −1 for
// the encoder's own). Without a sound the first format and its first attribute are
// selected at every opening; with one, the sound's own format (else WAVE) and the
// attribute that matches it (exportAttributeFor), also when another format is chosen.
std::optional<ExportChoice> runExportDialog(QWidget* parent, const Sound* sound = nullptr,
                                            ExportList list = ExportList::Classic, int quality = -1);

}  // namespace sonorell::ui
