/*
 * Runs Qt's own file dialogs for opening and saving sounds, lays minimized MDI windows out in rows
 * along the bottom of the area, and wraps saving and exporting with checks and messages. The open
 * dialog takes its filters from the engine's openFileFilters list. The save dialog offers one
 * filter, for the chosen file type, and uses its extension as the default suffix. readyToSave and
 * readyToExport show writeProblem's text as a message whenever it is not empty. The two Reporting
 * functions turn a SaveStatus into a SaveOutcome, with the text from saveErrorText.
 */
#include "frame/file_choosers.h"

#include <sys/stat.h>

#include <filesystem>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/encodings.h"
#include "core/sound.h"
#include "formats/open_sound.h"
#include "program/services.h"
#include "frame/main_frame.h"

namespace sonorell::ui {

namespace {

// Qt's own dialog: its name filters match in any case (the GTK dialog's would not), and
// it looks the same on every desktop.
constexpr QFileDialog::Options kDialogOptions = QFileDialog::DontUseNativeDialog;

// The length is passed explicitly, so the view need not end in NUL.
QString qstr(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QString anyCaseFilter(const QString& description, const QStringList& patterns)
{
    // Example: "Wave" with {"*.wav", "*.wave"} gives "Wave (*.wav *.wave)", the space-separated
    // form QFileDialog parses.
    return QStringLiteral("%1 (%2)").arg(description, patterns.join(' '));
}

QString runOpenFileDialog(MainFrame& frame)
{
    // The engine's list; "*.*" is every file, with or without a dot.
    QStringList filters;
    for (const FileFilter& f : openFileFilters()) {
        QStringList patterns;
        for (std::string_view p : f.patterns) patterns << (p == "*.*" ? QStringLiteral("*") : qstr(p));
        filters << anyCaseFilter(qstr(f.description), patterns);
    }
    QFileDialog dialog(&frame, "Open Sound File", frame.nextDialogDirectory());
    dialog.setOptions(kDialogOptions | QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    // Static, so the last filter chosen is offered again on the next open during the run. It
    // starts at 0 and is only applied when it is within the list.
    static int chosenFilter = 0;  // kept for the run, as the dialog's own memory
    if (chosenFilter >= 0 && chosenFilter < filters.size()) dialog.selectNameFilter(filters[chosenFilter]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // indexOf returns -1 when the chosen filter text is not in the list; the range check above
    // then skips selecting a filter next time.
    chosenFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles().front();
}

QString runSaveFileDialog(MainFrame& frame, const QString& title, int fileType, const QString& initialPath)
{
    const QString extension = qstr(formatExtension(fileType));
    const QString filter = anyCaseFilter(QStringLiteral("%1 (*.%2)").arg(qstr(formatName(fileType)), extension),
                                         {QStringLiteral("*.") + extension});
    // When a path is given, it is both the start location and, below, the preselected file.
    QFileDialog dialog(&frame, title, initialPath.isEmpty() ? frame.nextDialogDirectory() : initialPath);
    dialog.setOptions(kDialogOptions | QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(extension);
    if (!initialPath.isEmpty()) dialog.selectFile(initialPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

void arrangeIcons(QMdiArea& area)
{
    const QRect view = area.viewport()->rect();
    int x = 0;
    // Icons are placed with their bottom edge on row y. Example: a viewport 400 high has bottom
    // 399, so an icon 30 high moves to y 370 and covers rows 370 to 399.
    int y = view.bottom();
    for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized()) continue;
        const QSize size = sub->size();
        // A new row starts above when the icon would pass the right edge, but never for the first
        // icon of a row, so an icon wider than the view is still placed. The row moves up by this
        // icon's height.
        if (x > 0 && x + size.width() > view.width()) {
            x = 0;
            y -= size.height();
        }
        sub->move(x, y - size.height() + 1);
        x += size.width();
    }
}

bool readyToSave(Sound& sound)
{
    if (const std::string problem = writeProblem(sound, sound.fileType, sound.format); !problem.empty()) {
        showMessage("Save Error", problem, MessageButtons::Ok, MessageIcon::Exclamation);
        return false;
    }
    return confirmSave(sound);
}

bool readyToExport(const Sound& sound, int fileType, int encoding)
{
    const std::string problem = writeProblem(sound, fileType, encoding);
    if (problem.empty()) return true;
    showMessage("Export Error", problem, MessageButtons::Ok, MessageIcon::Exclamation);
    return false;
}

bool namesSameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // When either stat fails (for example, a target not yet written), the paths are compared
    // instead. weakly_canonical resolves the part that exists; on error, the absolute path is
    // normalized lexically.
    std::error_code ec;
    const auto resolved = [&](const std::string& p) {
        auto r = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
        return ec ? std::filesystem::absolute(p, ec).lexically_normal() : r;
    };
    return resolved(a) == resolved(b);
}

// The message says why the save failed, where, and that the old file is unchanged.
SaveOutcome saveSoundReporting(Sound& sound)
{
    // The file's stamp is taken before saving, and only when the sound has a file name.
    const std::optional<FileStamp> before = sound.fileName ? stampOf(*sound.fileName) : std::nullopt;
    const SaveStatus status = saveSound(sound);
    SaveOutcome outcome;
    outcome.ok = status.ok;
    if (!outcome.ok) outcome.message = saveErrorText(status);
    // Set only when the save succeeded, a stamp existed before, and the stamp afterwards is equal
    // to it.
    outcome.unchanged = outcome.ok && before && before == stampOf(*sound.fileName);
    return outcome;
}

SaveOutcome exportSoundReporting(Sound& sound, int fileType, int encoding, int channels, const std::string& path)
{
    const SaveStatus status = sonorell::exportSound(sound, fileType, encoding, channels, path);
    SaveOutcome outcome;
    outcome.ok = status.ok;
    // Only ok and message are set here, not unchanged.
    if (!outcome.ok) outcome.message = saveErrorText(status);
    return outcome;
}

}  // namespace sonorell::ui
