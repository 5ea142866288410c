/*
 * A fixed table maps each help context number to its page file and title; lookup is a linear scan
 * that falls back to the first entry, the contents page.
 */
#include "help/help_topics.h"

#include <array>

namespace sonorell::ui::help {

namespace {

// Contents must stay first: helpTopics promises it first, and helpTopicFor returns front() for an
// unknown number. Each context should appear once, since the scan stops at the first match.
constexpr std::array kTopics = {
    HelpTopic{Contents, "contents.html", "Sonorell Help"},
    HelpTopic{MainWindow, "main_window.html", "The main window"},
    HelpTopic{SoundWindow, "sound_window.html", "Sound windows: mouse and keys"},
    HelpTopic{EditMenu, "edit_menu.html", "The Edit menu"},
    HelpTopic{EffectsMenu, "effects_menu.html", "The Effects menu"},
    HelpTopic{CommandLine, "command_line.html", "Starting from the command line"},
    HelpTopic{NewSound, "new_sound.html", "New Wave"},
    HelpTopic{RawFileFormat, "raw_file_format.html", "Raw File Format"},
    HelpTopic{Export, "export.html", "Export"},
    HelpTopic{Echo, "echo.html", "Echo"},
    HelpTopic{Transpose, "transpose.html", "Transpose"},
    HelpTopic{ShapeVolume, "shape_volume.html", "Shape Volume"},
    HelpTopic{Pan, "pan.html", "Pan"},
    HelpTopic{Normalize, "normalize.html", "Normalize"},
    HelpTopic{Statistics, "statistics.html", "Statistics"},
    HelpTopic{ExpressionEvaluator, "expression_evaluator.html", "Expression Evaluator"},
    HelpTopic{CuePoints, "cue_points.html", "Cue Points"},
    HelpTopic{EditingOptions, "editing_options.html", "Editing Options"},
    HelpTopic{Settings, "settings.html", "Settings"},
    HelpTopic{InputDevice, "input_device.html", "Input Device"},
    HelpTopic{OutputDevice, "output_device.html", "Output Device"},
    HelpTopic{AuxiliaryVolume, "auxiliary_volume.html", "Auxiliary Volume"},
    HelpTopic{DeviceWindowSetup, "device_window_setup.html", "Device Window Setup"},
};

}  // namespace

std::span<const HelpTopic> helpTopics() { return kTopics; }

// For example, context 301 yields echo.html, while 12345 matches no entry and yields
// contents.html.
const HelpTopic& helpTopicFor(int context)
{
    for (const HelpTopic& topic : kTopics) {
        if (topic.context == context) return topic;
    }
    return kTopics.front();
}

}  // namespace sonorell::ui::help
