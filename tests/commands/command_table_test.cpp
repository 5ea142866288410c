// The command table against the program's menus, keys, buttons, enabling and prompts:
// every expectation below is written out from the menus as the user sees them, not taken
// from the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "core/sound.h"
#include "effects/effect_commands.h"

namespace sonorell {
namespace {

// ---------------------------------------------------------------- identity

TEST(CommandTable, IdsAndCommandLineNamesAreUnique)
{
    std::set<int> ids;
    std::set<std::string_view> names;
    for (const CommandInfo& info : commandTable()) {
        if (info.id != cmd::None) {
            EXPECT_TRUE(ids.insert(info.id).second) << "id " << info.id;
        }
        if (!info.cliName.empty()) {
            EXPECT_TRUE(names.insert(info.cliName).second) << info.cliName;
        }
        if (info.added) continue;  // the newer entries: see NewerEntriesAreReachable
        // An entry is reachable somehow: a menu, a button or the command line.
        EXPECT_TRUE(info.menu != Menu::None || info.button != 0 || !info.cliName.empty()) << info.caption;
        // Only entries the editor shows have ids.
        EXPECT_EQ(info.id != cmd::None, info.menu != Menu::None || info.button != 0) << info.caption;
    }
    EXPECT_EQ(findCommand(cmd::None), nullptr);
    EXPECT_EQ(findCommand(""), nullptr);
    EXPECT_EQ(findCommand("frobnicate"), nullptr);
    EXPECT_EQ(findCommand(99999), nullptr);
    ASSERT_NE(findCommand(cmd::ChangeVolume), nullptr);
    EXPECT_EQ(findCommand(cmd::ChangeVolume), findCommand("volume"));
}

// The entries added since the first release are reachable too, by a menu, a button, the
// command line or keys; the transport's are the Device Controls' keys of a sound window.
TEST(CommandTable, NewerEntriesAreReachable)
{
    for (const CommandInfo& info : commandTable()) {
        if (!info.added) continue;
        SCOPED_TRACE(std::string(info.caption));
        EXPECT_TRUE(info.menu != Menu::None || info.button != 0 || !info.cliName.empty() || !info.keys[0].empty());
        if (info.keyScope == KeyScope::SoundWindow) {
            EXPECT_EQ(info.menu, Menu::None);
            EXPECT_FALSE(info.keys[0].empty());
        }
    }
    using Keys = std::array<std::string_view, 2>;
    const std::map<int, Keys> transport = {
        {cmd::Play, {"Space", "F4"}}, {cmd::Stop, {"Esc", "F8"}},  {cmd::Record, {"Ctrl+R", ""}},
        {cmd::Rewind, {"F5", ""}},    {cmd::Pause, {"F6", "Pause"}}, {cmd::FastForward, {"F7", ""}},
    };
    for (const auto& [id, keys] : transport) {
        ASSERT_NE(findCommand(id), nullptr) << id;
        EXPECT_EQ(findCommand(id)->keys, keys) << id;
        EXPECT_EQ(findCommand(id)->keyScope, KeyScope::SoundWindow) << id;
        EXPECT_EQ(findCommand(id)->enable, Enable::Samples) << id;
    }
}

TEST(CommandTable, EveryButtonRunsItsCommand)
{
    const std::map<int, int> expected = {
        {1, cmd::Open},         {2, cmd::Undo},        {3, cmd::Cut},       {4, cmd::Copy},
        {5, cmd::Paste},        {6, cmd::Delete},      {7, cmd::Trim},      {8, cmd::Mix},
        {9, cmd::InsertSpace},  {10, cmd::SelectView}, {11, cmd::ZoomBlock}, {12, cmd::Zoom1To1},
        {13, cmd::ZoomUser},    {14, cmd::Unzoom},     {15, cmd::CycleChannels},
    };
    for (const auto& [button, id] : expected) {
        const CommandInfo* info = commandOnButton(button);
        ASSERT_NE(info, nullptr) << "button " << button;
        EXPECT_EQ(info->id, id) << "button " << button;
    }
    EXPECT_EQ(commandOnButton(0), nullptr);
    EXPECT_EQ(commandOnButton(16), nullptr);
    int withButtons = 0;
    for (const CommandInfo& info : commandTable()) withButtons += info.button != 0;
    EXPECT_EQ(withButtons, 15);
    // Button 15 has no menu item; it cycles the channels of a stereo sound.
    EXPECT_EQ(commandOnButton(15)->menu, Menu::None);
    EXPECT_EQ(commandOnButton(15)->enable, Enable::Stereo);
}

// ---------------------------------------------------------------- menus

// A menu as lines: "-" for a separator, "id text", and "popup>id text" inside a popup.
std::vector<std::string> menuLines(Menu menu)
{
    std::vector<std::string> lines;
    for (const CommandInfo& info : commandTable()) {
        if (info.menu != menu || info.added) continue;
        if (info.separatorBefore) lines.push_back("-");
        std::string line = std::to_string(info.id) + " " + std::string(info.menuText);
        if (!info.submenu.empty()) line = std::string(info.submenu) + ">" + line;
        lines.push_back(line);
    }
    return lines;
}

TEST(CommandTable, MenusListTheirItemsInOrderWithTheirSeparators)
{
    using Lines = std::vector<std::string>;
    const std::map<Menu, Lines> expected = {
        {Menu::File, {"101 &New...", "102 &Open...", "103 &Save", "104 Save &as...", "105 &Export", "-",
                      "24340 E&xit"}},
        {Menu::Edit, {"201 &Undo", "202 Cu&t", "203 &Copy", "204 &Paste", "208 Mi&x...", "206 &Delete", "207 &Trim",
                      "-", "209 &Insert space...", "210 Select &view", "-", "211 C&ue points..."}},
        {Menu::View, {"301 Zoom &block", "302 &Unzoom", "303 Zoom user &defined", "304 Zoom &any...", "-",
                      "305 Zoom &20:1", "306 Zoom &5:1", "307 &Zoom 1:1", "308 Zoom 1:&10", "309 Zoom 1:1&00"}},
        {Menu::Effects,
         {"402 &Echo...", "409 Exchan&ge channels", "&Filter>431 &Lowpass 50%", "&Filter>432 Lowpass &25%",
          "&Filter>433 Highpass &10%", "&Filter>434 &Highpass 25%", "405 Interpo&late", "406 &Invert",
          "407 Mechani&ze...", "410 &Offset...", "408 Pa&n...", "414 &Reverse", "415 &Silence",
          "&Volume>460 &Change...", "&Volume>461 Fade &in...", "&Volume>462 Fade &out...",
          "&Volume>463 &Maximize", "&Volume>464 &Shape...", "-", "412 &Playback rate...", "413 Resa&mple...",
          "417 &Transpose...", "-", "490 E&xpression evaluator..."}},
        {Menu::Options, {"501 &Input device...", "502 &Output device...", "504 &Aux volume...", "503 &Settings...",
                         "505 &Editing..."}},
        {Menu::Window, {"24336 &Tile", "24337 &Cascade", "24335 &Arrange icons"}},
        {Menu::Help, {"901 &Contents", "-", "909 &About..."}},
    };
    for (const auto& [menu, lines] : expected) {
        EXPECT_EQ(menuLines(menu), lines) << "menu " << int(menu);
    }

    // The menu bar in its order; the Window menu (which lists the sound windows) sixth.
    std::vector<Menu> bar;
    for (const MenuTitle& t : menuBar()) bar.push_back(t.menu);
    EXPECT_EQ(bar, (std::vector<Menu>{Menu::File, Menu::Edit, Menu::View, Menu::Effects, Menu::Options, Menu::Window,
                                      Menu::Help}));
    EXPECT_EQ(menuBar()[5].text, "&Window");
    for (const MenuTitle& t : menuBar()) {
        EXPECT_NE(t.text.find('&'), std::string_view::npos) << t.text;
    }
}

TEST(CommandTable, MenuTextsCarryNoKeys)
{
    for (const CommandInfo& info : commandTable()) {
        EXPECT_EQ(info.menuText.find('\t'), std::string_view::npos) << info.menuText;
        if (info.menu != Menu::None) {
            EXPECT_NE(info.menuText.find('&'), std::string_view::npos) << info.menuText;
        }
    }
}

TEST(CommandTable, KeysAreTheAcceleratorsAndNoKeyIsUsedTwice)
{
    using Keys = std::array<std::string_view, 2>;
    const std::map<int, Keys> expected = {
        {cmd::Undo, {"Alt+Backspace", ""}},  {cmd::Cut, {"Shift+Del", "Ctrl+X"}},
        {cmd::Copy, {"Ctrl+Ins", "Ctrl+C"}},  {cmd::Paste, {"Shift+Ins", "Ctrl+V"}},
        {cmd::Mix, {"Shift+Ctrl+Ins", "Ctrl+Return"}}, {cmd::Delete, {"Del", ""}},
        {cmd::Trim, {"Ctrl+T", ""}},          {cmd::HelpContents, {"F1", ""}},
    };
    std::set<std::string_view> used;
    for (const CommandInfo& info : commandTable()) {
        const auto it = expected.find(info.id);
        if (!info.added) {
            EXPECT_EQ(info.keys, it != expected.end() ? it->second : Keys{}) << info.menuText;
        }
        for (std::string_view key : info.keys)
            if (!key.empty()) {
                EXPECT_TRUE(used.insert(key).second) << key;
            }
    }
}

TEST(CommandTable, WhatStartsGrey)
{
    const std::set<int> greyOutsideTheSoundMenus = {cmd::Save, cmd::SaveAs, cmd::Export, cmd::Editing};
    for (const CommandInfo& info : commandTable()) {
        if (info.menu == Menu::None || info.added) continue;
        const bool soundMenu = info.menu == Menu::Edit || info.menu == Menu::View || info.menu == Menu::Effects;
        EXPECT_EQ(info.startsGrey, soundMenu || greyOutsideTheSoundMenus.count(info.id) != 0) << info.menuText;
    }
}

// ---------------------------------------------------------------- enabling

TEST(CommandTable, EnablingRulesAndGroups)
{
    struct Rule {
        Enable enable;
        uint8_t groups;
    };
    constexpr uint8_t V = group::View, E = group::Edit, F = group::Effects;
    std::map<int, Rule> expected = {
        {cmd::Save, {Enable::Samples, F}},       {cmd::SaveAs, {Enable::Samples, F}},
        {cmd::Export, {Enable::Samples, F}},     {cmd::Undo, {Enable::Undo, E}},
        {cmd::Cut, {Enable::Samples, E}},        {cmd::Copy, {Enable::Samples, E}},
        {cmd::Paste, {Enable::Clipboard, E}},    {cmd::Mix, {Enable::Clipboard, E}},
        {cmd::Delete, {Enable::Samples, E}},     {cmd::Trim, {Enable::Trim, V}},
        {cmd::InsertSpace, {Enable::Window, E}}, {cmd::SelectView, {Enable::ZoomBlock, V}},
        {cmd::CuePoints, {Enable::Samples, F}},  {cmd::ZoomBlock, {Enable::ZoomBlock, V}},
        {cmd::Unzoom, {Enable::Unzoom, V}},      {cmd::ZoomUser, {Enable::ZoomUser, V}},
        {cmd::ZoomAny, {Enable::Samples, V}},    {cmd::Zoom20To1, {Enable::ZoomRatio, V}},
        {cmd::Zoom5To1, {Enable::ZoomRatio, V}}, {cmd::Zoom1To1, {Enable::ZoomRatio, V}},
        {cmd::Zoom1To10, {Enable::ZoomRatio, V}}, {cmd::Zoom1To100, {Enable::ZoomRatio, V}},
        {cmd::Pan, {Enable::Stereo, F}},         {cmd::ExchangeChannels, {Enable::Stereo, F}},
        {cmd::Evaluator, {Enable::Window, F}},   {cmd::Editing, {Enable::Samples, F}},
        {cmd::CycleChannels, {Enable::Stereo, E}},
    };
    for (int id : {cmd::Echo, cmd::Interpolate, cmd::Invert, cmd::Mechanize, cmd::Offset, cmd::PlaybackRate,
                   cmd::Resample, cmd::Reverse, cmd::Silence, cmd::Transpose, cmd::Lowpass50, cmd::Lowpass25,
                   cmd::Highpass10, cmd::Highpass25, cmd::ChangeVolume, cmd::FadeIn, cmd::FadeOut, cmd::Maximize,
                   cmd::Shape})
        expected[id] = {Enable::Samples, F};
    for (const CommandInfo& info : commandTable()) {
        if (info.id == cmd::None || info.added) continue;
        const auto it = expected.find(info.id);
        // The rest (New, Open, Exit, Options but Editing, Window, Help) need no sound.
        const Rule rule = it != expected.end() ? it->second : Rule{Enable::Always, 0};
        EXPECT_EQ(info.enable, rule.enable) << info.id << " " << info.menuText;
        EXPECT_EQ(info.groups, rule.groups) << info.id << " " << info.menuText;
    }

    const std::map<int, double> ratios = {{cmd::Zoom20To1, 0.05}, {cmd::Zoom5To1, 0.2}, {cmd::Zoom1To1, 1.0},
                                          {cmd::Zoom1To10, 10.0}, {cmd::Zoom1To100, 100.0}};
    for (const CommandInfo& info : commandTable()) {
        const auto it = ratios.find(info.id);
        EXPECT_EQ(info.zoomRatio, it != ratios.end() ? it->second : 0.0) << info.menuText;
    }
}

// ---------------------------------------------------------------- who carries them out

TEST(CommandTable, EveryCommandIsCarriedOutByTheEngineOrByEachFrontEnd)
{
    // Files, view, options, window, help and the dialogs of their own.
    const std::set<int> frontEnd = {
        cmd::New,       cmd::Open,        cmd::Save,         cmd::SaveAs,    cmd::Export,    cmd::Exit,
        cmd::SelectView, cmd::CuePoints,  cmd::ZoomBlock,    cmd::Unzoom,    cmd::ZoomUser,  cmd::ZoomAny,
        cmd::Zoom20To1, cmd::Zoom5To1,    cmd::Zoom1To1,     cmd::Zoom1To10, cmd::Zoom1To100, cmd::Evaluator,
        cmd::InputDevice, cmd::OutputDevice, cmd::AuxVolume, cmd::Settings,  cmd::Editing,   cmd::Tile,
        cmd::Cascade,   cmd::ArrangeIcons, cmd::HelpContents, cmd::About,
    };
    const std::set<std::string_view> frontEndOnTheCommandLine = {"info", "select", "channel", "cue", "eval",
                                                                 "save", "saveas", "export"};
    for (const CommandInfo& info : commandTable()) {
        if (info.added) continue;
        const bool byFrontEnd = info.id != cmd::None ? frontEnd.count(info.id) != 0
                                                     : frontEndOnTheCommandLine.count(info.cliName) != 0;
        EXPECT_EQ(info.run == nullptr, byFrontEnd) << info.id << " " << info.cliName;
        if (info.cliName.empty()) continue;
        EXPECT_EQ(info.run == nullptr, frontEndOnTheCommandLine.count(info.cliName) != 0) << info.cliName;
    }
}

// ---------------------------------------------------------------- prompts

TEST(CommandTable, DialogsAndHelpTopics)
{
    const std::map<int, std::pair<Dialog, int>> expected = {
        {cmd::Echo, {Dialog::Echo, 301}},          {cmd::Transpose, {Dialog::Transpose, 307}},
        {cmd::Shape, {Dialog::Envelope, 5502}},     {cmd::Pan, {Dialog::Envelope, 5501}},
        {cmd::Resample, {Dialog::Resample, 0}},     {cmd::Evaluator, {Dialog::FrontEnd, 5500}},
        {cmd::CuePoints, {Dialog::FrontEnd, 5200}}, {cmd::New, {Dialog::FrontEnd, 5000}},
        {cmd::Export, {Dialog::FrontEnd, 91}},      {cmd::Settings, {Dialog::FrontEnd, 6300}},
        {cmd::InputDevice, {Dialog::FrontEnd, 6100}}, {cmd::OutputDevice, {Dialog::FrontEnd, 6200}},
        {cmd::AuxVolume, {Dialog::FrontEnd, 6400}}, {cmd::Editing, {Dialog::FrontEnd, 6500}},
        {cmd::HelpContents, {Dialog::FrontEnd, 65535}},
    };
    const std::set<int> numberPrompts = {cmd::Mix,       cmd::InsertSpace,  cmd::ZoomAny, cmd::Mechanize,
                                         cmd::Offset,    cmd::ChangeVolume, cmd::FadeIn,  cmd::FadeOut,
                                         cmd::PlaybackRate};
    for (const CommandInfo& info : commandTable()) {
        if (info.id == cmd::None || info.added) continue;
        const auto it = expected.find(info.id);
        if (it != expected.end()) {
            EXPECT_EQ(info.dialog, it->second.first) << info.menuText;
            EXPECT_EQ(info.helpContext, it->second.second) << info.menuText;
        } else {
            EXPECT_EQ(info.helpContext, 0) << info.menuText;
            const Dialog dialog = numberPrompts.count(info.id) != 0 ? Dialog::Number
                                  : info.run == nullptr              ? Dialog::FrontEnd
                                                                     : Dialog::None;
            EXPECT_EQ(info.dialog, dialog) << info.menuText;
        }
    }
}

// What the editor's prompts ask: caption, field, unit, range, where the value starts.
TEST(CommandTable, NumberPromptsAskAsTheEditorDoes)
{
    struct Prompt {
        int id;
        const char* caption;
        const char* label;  // the prompt's label, built from field, unit and range
        Initial initial;
        int32_t RememberedValues::*rememberedInt;
        double RememberedValues::*rememberedReal;
    } prompts[] = {
        {cmd::Mix, "Mix Volume", "Volume (0 - 999%):", Initial::Remembered, &RememberedValues::mixVolume, nullptr},
        {cmd::InsertSpace, "Insert Space", "Time (0.001 - 240.000s):", Initial::Remembered, nullptr,
         &RememberedValues::insertTime},
        {cmd::ZoomAny, "Zoom Any", "Zoom (0.010 - 100.000):", Initial::Remembered, nullptr,
         &RememberedValues::zoomAny},
        {cmd::Mechanize, "Mechanize", "Quality (1 - 100%):", Initial::Remembered,
         &RememberedValues::mechanizeQuality, nullptr},
        {cmd::Offset, "Offset", "Offset (-2.000 - 2.000):", Initial::MeasuredOffset, nullptr, nullptr},
        {cmd::ChangeVolume, "Change Volume", "Volume (0 - 999%):", Initial::Remembered,
         &RememberedValues::changeVolume, nullptr},
        {cmd::FadeIn, "Fade In", "Initial Volume (0 - 99%):", Initial::Remembered, &RememberedValues::fadeIn,
         nullptr},
        {cmd::FadeOut, "Fade Out", "Fade (1 - 100%):", Initial::Remembered, &RememberedValues::fadeOut, nullptr},
        {cmd::PlaybackRate, "Playback Rate", "Rate (4000 - 48000Hz):", Initial::SoundRate, nullptr, nullptr},
    };
    for (const Prompt& p : prompts) {
        const CommandInfo* info = findCommand(p.id);
        ASSERT_NE(info, nullptr);
        SCOPED_TRACE(p.caption);
        EXPECT_EQ(info->caption, p.caption);
        // One value the editor asks for; the command line may take more (a WAVE file).
        std::vector<const ParamSpec*> asked;
        for (const ParamSpec& spec : info->params)
            if (!spec.cliOnly) asked.push_back(&spec);
        ASSERT_EQ(asked.size(), 1u);
        const ParamSpec& spec = *asked[0];
        const std::string label = spec.kind == ParamKind::Integer
                                      ? integerPromptLabel(spec.field, spec.unit, *spec.intRange)
                                      : realPromptLabel(spec.field, spec.unit, *spec.realRange);
        EXPECT_EQ(label, p.label);
        EXPECT_EQ(spec.initial, p.initial);
        EXPECT_EQ(spec.rememberedInt, p.rememberedInt);
        EXPECT_EQ(spec.rememberedReal, p.rememberedReal);
    }
    // The rate prompt starts on 22050 for a rate outside its range.
    EXPECT_EQ(findCommand(cmd::PlaybackRate)->params[0].intRange->startingValue(3000), 22050);
}

TEST(CommandTable, TheOtherDialogsAskTheirFieldsInOrder)
{
    struct Field {
        ParamKind kind;
        std::string_view field;
        std::string_view unit;
        Initial initial;
    };
    const std::map<int, std::vector<Field>> expected = {
        {cmd::Echo,
         {{ParamKind::Real, "Delay", "s", Initial::Remembered}, {ParamKind::Integer, "Volume", "%", Initial::Remembered},
          {ParamKind::Flag, "Reverb", "", Initial::Remembered}}},
        {cmd::Resample, {{ParamKind::Integer, "Rate", "Hz", Initial::SoundRate}, {ParamKind::Flag, "Interpolate", "", Initial::Checked}}},
        {cmd::Transpose, {{ParamKind::Note, "Original pitch", "", Initial::Remembered}, {ParamKind::Note, "New pitch", "", Initial::Remembered}}},
        {cmd::Shape, {{ParamKind::Envelope, "Envelope", "", Initial::None}}},
        {cmd::Pan, {{ParamKind::Envelope, "Envelope", "", Initial::None}}},
    };
    for (const auto& [id, fields] : expected) {
        const CommandInfo* info = findCommand(id);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->params.size(), fields.size()) << info->caption;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const ParamSpec& p = info->params[i];
            EXPECT_EQ(p.kind, fields[i].kind) << info->caption << " " << i;
            EXPECT_EQ(p.field, fields[i].field) << info->caption << " " << i;
            EXPECT_EQ(p.unit, fields[i].unit) << info->caption << " " << i;
            EXPECT_EQ(p.initial, fields[i].initial) << info->caption << " " << i;
            EXPECT_FALSE(p.cliOnly);
        }
    }
    const CommandInfo& echo = *findCommand(cmd::Echo);
    EXPECT_EQ(realPromptLabel(echo.params[0].field, echo.params[0].unit, *echo.params[0].realRange),
              "Delay (0.001 - 2.000s):");
    EXPECT_EQ(integerPromptLabel(echo.params[1].field, echo.params[1].unit, *echo.params[1].intRange),
              "Volume (0 - 999%):");
    EXPECT_EQ(echo.params[0].rememberedReal, &RememberedValues::echoDelay);
    EXPECT_EQ(echo.params[1].rememberedInt, &RememberedValues::echoVolume);
    EXPECT_EQ(echo.params[2].rememberedFlag, &RememberedValues::echoReverb);
    const CommandInfo& transpose = *findCommand(cmd::Transpose);
    EXPECT_EQ(transpose.params[0].rememberedInt, &RememberedValues::transposeOriginal);
    EXPECT_EQ(transpose.params[1].rememberedInt, &RememberedValues::transposeNew);
    EXPECT_EQ(findCommand(cmd::Shape)->caption, "Shape Volume");
    EXPECT_EQ(findCommand(cmd::Pan)->caption, "Pan");
}

// Every value a prompt or the command line gives is checked against something.
TEST(CommandTable, EveryNumberHasARangeAndEveryRememberedValueAPlace)
{
    for (const CommandInfo& info : commandTable()) {
        for (const ParamSpec& p : info.params) {
            SCOPED_TRACE(std::string(info.caption) + " " + std::string(p.field) + std::string(p.cliName));
            if (!p.cliOnly && p.kind == ParamKind::Integer) {
                EXPECT_NE(p.intRange, nullptr);
            }
            if (!p.cliOnly && p.kind == ParamKind::Real) {
                EXPECT_NE(p.realRange, nullptr);
            }
            if (p.initial == Initial::Remembered) {
                const bool hasPlace = p.kind == ParamKind::Real   ? p.rememberedReal != nullptr
                                      : p.kind == ParamKind::Flag ? p.rememberedFlag != nullptr
                                                                  : p.rememberedInt != nullptr;
                EXPECT_TRUE(hasPlace);
            }
            if (!p.cliOnly) {
                EXPECT_FALSE(p.field.empty());
            }
            if (!info.cliName.empty() && p.kind != ParamKind::Flag) {
                EXPECT_FALSE(p.cliName.empty() && p.keyword.empty());
            }
        }
    }
}

// ---------------------------------------------------------------- values

TEST(CommandTable, ValuesFitOnlyOfTheirKindAndRange)
{
    const CommandInfo& echo = *findCommand(cmd::Echo);
    const CommandInfo& offset = *findCommand(cmd::Offset);
    const CommandInfo& transpose = *findCommand(cmd::Transpose);
    const CommandInfo& shape = *findCommand(cmd::Shape);
    const CommandInfo& mix = *findCommand(cmd::Mix);
    const CommandInfo& reverse = *findCommand(cmd::Reverse);
    using V = std::vector<ParamValue>;
    const struct {
        const CommandInfo* info;
        V values;
        bool fits;
        const char* why;
    } cases[] = {
        {&echo, {0.1, int32_t{40}, false}, true, "in range"},
        {&echo, {0.1, int32_t{40}}, false, "one value short"},
        {&echo, {0.1, int32_t{40}, false, false}, false, "one value too many"},
        {&echo, {int32_t{1}, int32_t{40}, false}, false, "a whole number for a real"},
        {&echo, {0.1, 40.0, false}, false, "a real for a whole number"},
        {&echo, {0.0005, int32_t{40}, false}, false, "below the range"},
        {&echo, {0.1, int32_t{1000}, false}, false, "above the range"},
        {&echo, {0.1, int32_t{40}, std::monostate{}}, false, "a required value left out"},
        {&echo, {std::numeric_limits<double>::quiet_NaN(), int32_t{40}, false}, false, "not a number"},
        {&offset, {std::monostate{}}, true, "an optional value left out"},
        {&offset, {-2.0}, true, "the range's end"},
        {&transpose, {int32_t{0}, int32_t{12}}, true, "C to C2"},
        {&transpose, {int32_t{0}, int32_t{13}}, false, "past the last note"},
        {&transpose, {int32_t{-1}, int32_t{0}}, false, "before the first note"},
        {&shape, {Envelope{{{0, 0}, {1000, 100}}}}, true, "an envelope"},
        {&shape, {Envelope{{{0, 0}, {999, 100}}}}, false, "an envelope short of the end"},
        {&mix, {int32_t{100}, std::string("x.wav")}, true, "a WAVE file given"},
        {&mix, {int32_t{100}, std::monostate{}}, true, "no WAVE file"},
        {&reverse, {}, true, "no parameters"},
        {&reverse, {int32_t{1}}, false, "a value for none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valuesFit(*c.info, c.values), c.fits) << c.info->caption << ": " << c.why;
    }
}

TEST(CommandTable, CommandLineSynopses)
{
    const std::map<std::string_view, std::string> expected = {
        {"echo", "echo SECONDS PERCENT"},
        {"reverb", "reverb SECONDS PERCENT"},
        {"resample", "resample RATE [nointerp]"},
        {"offset", "offset [VALUE]"},
        {"mix", "mix PERCENT [WAVFILE]"},
        {"paste", "paste [WAVFILE]"},
        {"transpose", "transpose FROM TO"},
        {"shape", "shape X:Y,..."},
        {"eval", "eval EXPRESSION [f=VALUE]"},
        {"select", "select START FINISH | select all"},
        {"cue", "cue add POSITION NAME [NOTE] | cue delete ID"},
        {"export", "export PATH FORMAT ENCODING CHANNELS"},
        {"channel", "channel both|left|right"},
        {"undo", "undo"},
    };
    for (const auto& [name, synopsis] : expected) {
        const CommandInfo* info = findCommand(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(cliSynopsis(*info), synopsis);
    }
    // Every command the command line has says what it does.
    for (const CommandInfo& info : commandTable())
        if (!info.cliName.empty()) {
            EXPECT_FALSE(info.cliHelp.empty()) << info.cliName;
        }
}

TEST(CommandTable, ExecuteRefusesEntriesWithoutRunAndValuesThatDoNotFit)
{
    // No sound is touched: both refusals come before any run function.
    auto sound = makeSound(SampleWidth::Bits16);
    ASSERT_TRUE(sound);
    const std::vector<ParamValue> none;
    CommandContext context{*sound, none};
    EXPECT_FALSE(executeCommand(*findCommand(cmd::About), context));
    EXPECT_FALSE(executeCommand(*findCommand(cmd::ChangeVolume), context));
}

}  // namespace
}  // namespace sonorell
