#pragma once
// The file dialogs of Open, Save as and Export, and the save and export steps with their
// failure messages. The dialogs match extensions in any case (*.wav also lists SONG.WAV).

#include <QString>
#include <string>

class QMdiArea;

namespace sonorell {
class Sound;
}

namespace sonorell::ui {

class MainFrame;

// "Open Sound File": the full path chosen, or empty when cancelled.
QString runOpenFileDialog(MainFrame& frame);
// "Save Sound File" / "Export Sound File" with the one filter of the format; the path
// chosen (with the format's extension added when the name has none), or empty.
QString runSaveFileDialog(MainFrame& frame, const QString& title, int fileType, const QString& initialPath);

// A name filter "Description (patterns)" whose patterns also match in upper case.
QString anyCaseFilter(const QString& description, const QStringList& patterns);

// Lines minimized sound windows up along the bottom of the area.
void arrangeIcons(QMdiArea& area);

struct SaveOutcome {
    bool ok = false;
    std::string message;  // the "Save Error" / "Export Error" text when not ok
    bool unchanged = false;  // ok, and the file was left as it was (nothing to save)
};
// Whether two paths name the same file: the same file on disk when both exist (through
// links or another spelling), else the same path once made absolute and resolved.
bool namesSameFile(const std::string& a, const std::string& b);
// Before Save: a format that cannot hold the sound says why under "Save Error", and a
// sound of reduced precision asks once whether to save anyway. False: do not save.
bool readyToSave(Sound& sound);
// Before Export: the same refusal under "Export Error".
bool readyToExport(const Sound& sound, int fileType, int encoding);
SaveOutcome saveSoundReporting(Sound& sound);
SaveOutcome exportSoundReporting(Sound& sound, int fileType, int encoding, int channels, const std::string& path);

}  // namespace sonorell::ui
