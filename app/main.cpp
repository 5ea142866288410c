// sonorell: the sound editor.

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "dialogs/message_box.h"
#include "drawing/art.h"
#include "frame/main_frame.h"
#include "program/services.h"
#include "program/settings.h"
#include "program/termination.h"

namespace {

const char* const kUsage = R"(Usage: sonorell [OPTION]... [FILE]...
Edit sounds: open each FILE (at most five) in a window of its own.

Sonorell opens RIFF WAVE (PCM, µLaw, Microsoft ADPCM, with cue points), Creative Voice,
Sun/NeXT, Amiga 8SVX, Matlab and headerless raw files; edits blocks with one level of
undo; applies effects; generates sound from formulas; and saves in any of these formats.

Options:
  -h, --help     print this help and exit
  -V, --version  print the version and exit
  --             every argument after this one is a file name

Qt's own options (-platform, -style, -geometry ...) are understood too.
The settings live in $XDG_CONFIG_HOME/sonorell/sonorell.ini (~/.config/sonorell/ when
XDG_CONFIG_HOME is unset). For batch work on one sound, see sonorell-cli --help.
)";

}  // namespace

int main(int argc, char** argv)
{
    // Answered before any display is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::puts("sonorell 2.10");
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Sonorell");
    QApplication::setApplicationVersion("2.10");
    QApplication::setDesktopFileName("sonorell");
    QApplication::setWindowIcon(sonorell::programIcon());

    // Every argument is one file name (Qt has taken its own options out).
    QStringList files;
    bool namesOnly = false;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!namesOnly && arguments[i] == "--") {
            namesOnly = true;
            continue;
        }
        files << arguments[i];
    }

    // SIGINT, SIGTERM, SIGHUP and SIGQUIT remove a save's temporary file and the undo file first.
    sonorell::installTerminationHandlers();
    sonorell::ui::ScopedMessageSink messages;
    sonorell::ui::MainFrame frame;
    frame.show();
    // A settings file that cannot be used is named once; the defaults stand in.
    const auto settingsProblem = sonorell::SettingsStore().problem();
    QTimer::singleShot(0, &frame, [&frame, files, settingsProblem] {
        if (settingsProblem) sonorell::showMessage(sonorell::SettingsStore::kProblemCaption, *settingsProblem);
        frame.openFiles(files);
    });
    return QApplication::exec();
}
