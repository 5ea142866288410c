// Starts the editor offscreen, opens one file in a sound window whose client area is
// 1600 × 1000 pixels, paints it once and ends: the whole cost of opening a file in the
// editor, to time against `sonorell-cli FILE info` and to measure the peak memory of.

#include <QApplication>
#include <QMdiSubWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "frame/main_frame.h"
#include "soundwin/sound_window.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: editor-open-probe FILE\n", stderr);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const auto dir = std::filesystem::temp_directory_path() / "sonorell-open-probe";
    std::filesystem::create_directories(dir);
    sonorell::ui::MainFrame frame(dir / "sonorell.ini");
    frame.state().options.decodeTo8Bits = false;
    frame.resize(1800, 1250);
    frame.show();
    if (!frame.openSoundFile(QString::fromLocal8Bit(argv[1]))) return 1;
    sonorell::ui::SoundWindow& window = *frame.activeSoundWindow();
    QWidget* graph = window.graphView();
    QMdiSubWindow* sub = window.subWindow();
    sub->resize(sub->size() + (QSize(1600, 1000) - graph->size()));
    const QImage picture = window.grabClient();
    return picture.isNull() ? 1 : 0;
}
