#pragma once
// The help topics: each context number the program opens help at, the page that explains
// it (a file under :/help/) and the page's title. Plain data, one table.

#include <span>
#include <string_view>

namespace sonorell::ui::help {

// Context numbers of the dialogs' Help buttons and of Help > Contents.
inline constexpr int Contents = 65535;
inline constexpr int Export = 91;
inline constexpr int Echo = 301;
inline constexpr int Transpose = 307;
inline constexpr int NewSound = 5000;
inline constexpr int RawFileFormat = 5100;
inline constexpr int CuePoints = 5200;
inline constexpr int ExpressionEvaluator = 5500;
inline constexpr int Pan = 5501;
inline constexpr int ShapeVolume = 5502;
inline constexpr int Normalize = 5503;
inline constexpr int Statistics = 5504;
inline constexpr int DeviceWindowSetup = 5600;
inline constexpr int InputDevice = 6100;
inline constexpr int OutputDevice = 6200;
inline constexpr int Settings = 6300;
inline constexpr int AuxiliaryVolume = 6400;
inline constexpr int EditingOptions = 6500;
// Topics that no dialog opens; the contents page links them, F1 may use them.
inline constexpr int MainWindow = 10;
inline constexpr int SoundWindow = 20;
inline constexpr int EditMenu = 30;
inline constexpr int EffectsMenu = 40;
inline constexpr int CommandLine = 50;

struct HelpTopic {
    int context;
    std::string_view page;   // file name under :/help/
    std::string_view title;  // the page's <title>
};

// Every topic, the contents first.
std::span<const HelpTopic> helpTopics();
// The topic of a context number; the contents for a number without a topic.
const HelpTopic& helpTopicFor(int context);

}  // namespace sonorell::ui::help
