// The help window and its pages.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>
#include <QWindow>

#include <functional>
#include <string>

#include "commands/command_table.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/option_dialogs.h"
#include "dialogs/prompt_dialogs.h"
#include "effects/effect_commands.h"
#include "formats/open_sound.h"
#include "help/help_topics.h"
#include "help/help_window.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"

namespace sonorell::testing {
namespace {

namespace help = ui::help;

// The length is passed explicitly, so the view needs no terminating null.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString pageText(std::string_view page)
{
    // Pages come from the ":/help/" resource prefix. A page that cannot be opened yields an empty
    // string, which the tests treat as a missing page.
    QFile file(QStringLiteral(":/help/") + qs(page));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QSet<QString> linksOf(const QString& html)
{
    QSet<QString> links;
    // The capture stops at a quote or '#', so "echo.html#top" counts as "echo.html". The pattern
    // is compiled once.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)"));
    for (auto it = href.globalMatch(html); it.hasNext();) links.insert(it.next().captured(1));
    return links;
}

class HelpTest : public ::testing::Test {
protected:
    // Closing help after each test lets the next one start with no help window, which
    // ShowHelpOpensOneWindowAtEachTopic checks first.
    void TearDown() override { ui::closeHelp(); }
};

TEST_F(HelpTest, EveryContextTheProgramUsesHasItsPage)
{
    for (int context : {65535, 91, 301, 307, 5000, 5100, 5200, 5500, 5501, 5502, 5600, 6100, 6200, 6300, 6400, 6500}) {
        // Each listed context must map to a topic of that same context, not a fallback, and its
        // page must be readable.
        const help::HelpTopic& topic = help::helpTopicFor(context);
        EXPECT_EQ(topic.context, context);
        EXPECT_FALSE(pageText(topic.page).isEmpty()) << topic.page;
    }
    EXPECT_EQ(help::helpTopicFor(12345).context, help::Contents) << "an unknown number shows the contents";
}

// Every help topic the command table names opens a page of its own.
TEST_F(HelpTest, TheCommandTablesTopicsHavePages)
{
    int named = 0;
    for (const CommandInfo& command : commandTable()) {
        // Entries with context 0 name no topic. The count shows that the loop checked a real
        // number of entries rather than passing on an empty table.
        if (command.helpContext == 0) continue;
        ++named;
        EXPECT_EQ(help::helpTopicFor(command.helpContext).context, command.helpContext) << command.menuText;
    }
    EXPECT_GT(named, 10);
}

TEST_F(HelpTest, TheContentsLinkEveryTopicAndNoLinkIsBroken)
{
    // Three rules are checked: the contents page links every other topic, every link on every page
    // names a known topic page, and every page but the contents links back to contents.html.
    const QSet<QString> fromContents = linksOf(pageText(help::helpTopicFor(help::Contents).page));
    QSet<QString> pages;
    for (const help::HelpTopic& topic : help::helpTopics()) pages.insert(qs(topic.page));
    for (const help::HelpTopic& topic : help::helpTopics()) {
        if (topic.context == help::Contents) continue;
        EXPECT_TRUE(fromContents.contains(qs(topic.page))) << "contents does not link " << topic.page;
    }
    for (const help::HelpTopic& topic : help::helpTopics()) {
        const QString html = pageText(topic.page);
        ASSERT_FALSE(html.isEmpty()) << topic.page;
        for (const QString& link : linksOf(html))
            EXPECT_TRUE(pages.contains(link)) << topic.page << " links " << str(link);
        if (topic.context != help::Contents) {
            EXPECT_TRUE(linksOf(html).contains(QStringLiteral("contents.html"))) << topic.page << " has no way back";
        }
    }
}

TEST_F(HelpTest, ShowHelpOpensOneWindowAtEachTopic)
{
    EXPECT_EQ(ui::helpWindow(), nullptr);
    ui::HelpWindow* first = nullptr;
    for (const help::HelpTopic& topic : help::helpTopics()) {
        // Each call must reuse the first window, show it on that topic, and take the page's
        // document title into the window caption.
        ui::showHelp(topic.context);
        ui::HelpWindow* window = ui::helpWindow();
        ASSERT_NE(window, nullptr);
        if (!first) first = window;
        EXPECT_EQ(window, first) << "one help window, raised again";
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->currentContext(), topic.context) << topic.page;
        EXPECT_EQ(str(window->browser()->documentTitle()), topic.title) << topic.page;
        EXPECT_EQ(str(window->windowTitle()), "Sonorell Help - " + std::string(topic.title));
    }
    EXPECT_TRUE(ui::helpWasUsed());
    // An unknown context falls back to the contents.
    ui::showHelp(4242);
    EXPECT_EQ(ui::helpWindow()->currentContext(), help::Contents);
}

TEST_F(HelpTest, LinksBackAndContentsNavigate)
{
    ui::showHelp(help::Contents);
    QTextBrowser* browser = ui::helpWindow()->browser();
    // The relative source resolves like a link click, and currentContext follows the browser to
    // the Echo topic. The Back and Contents buttons are found by their object names.
    browser->setSource(QUrl(QStringLiteral("echo.html")));
    EXPECT_EQ(ui::helpWindow()->currentContext(), help::Echo);
    auto* back = ui::helpWindow()->findChild<QAbstractButton*>(QStringLiteral("helpBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(ui::helpWindow()->currentContext(), help::Contents);
    ui::showHelp(help::Settings);
    ui::helpWindow()->findChild<QAbstractButton*>(QStringLiteral("helpContents"))->click();
    EXPECT_EQ(ui::helpWindow()->currentContext(), help::Contents);
}

// Each dialog's Help button opens its own topic. While the dialog is up the help window
// is one of its windows (so the modal dialog does not block it); afterwards it stays open
// on its own.
TEST_F(HelpTest, EachDialogsHelpButtonOpensItsTopic)
{
    // HelpTest is not a FrameTest, so messages are redirected here. The remembered values are
    // saved and put back at the end because the dialogs run below may store theirs.
    ServicesOverride services;
    RecordingMessages messages;
    services->messages = &messages;
    const RememberedValues saved = rememberedValues();
    auto sound = newSound(8000, 0.1, 8, true);
    ASSERT_TRUE(sound);
    // The settings store points at a file that must never be written, because every dialog is
    // cancelled.
    SettingsStore store(std::filesystem::temp_directory_path() / "sonorell-help-test-unused.ini");
    AppOptions options;
    double zoom = 5.0;
    bool averaging = false;
    ui::NewSoundValues newValues;
    ui::RawDialogValues rawValues;

    struct Case {
        const char* name;
        int context;
        std::function<void()> open;
    };
    // Each opener runs its dialog modally with no parent. driveDialog runs the opener and passes
    // the dialog to the checking function, which presses Help and then Cancel.
    const Case cases[] = {
        {"Echo", help::Echo, [] { ui::runEchoDialog(nullptr); }},
        {"Transpose", help::Transpose, [] { ui::runTransposeDialog(nullptr); }},
        {"New", help::NewSound, [&] { ui::runNewDialog(nullptr, newValues); }},
        {"Raw", help::RawFileFormat, [&] { ui::runRawDialog(nullptr, "x.raw", rawValues); }},
        {"Export", help::Export, [] { ui::runExportDialog(nullptr); }},
        {"Settings", help::Settings,
         [&] { ui::runSettingsDialog(nullptr, store, options, zoom, true, averaging); }},
        {"Editing", help::EditingOptions, [&] { ui::runEditingDialog(nullptr, *sound); }},
    };
    for (const Case& c : cases) {
        driveDialog(
            [&] {
                c.open();
                return 0;
            },
            [&](QDialog* dialog) {
                clickControl(dialog, ui::control_id::Help);
                ui::HelpWindow* window = ui::helpWindow();
                ASSERT_NE(window, nullptr) << c.name;
                EXPECT_TRUE(window->isVisible()) << c.name;
                EXPECT_EQ(window->currentContext(), c.context) << c.name;
                EXPECT_TRUE(dialog->isVisible()) << c.name << ": Help leaves the dialog open";
                ASSERT_NE(window->windowHandle(), nullptr);
                EXPECT_EQ(window->windowHandle()->transientParent(), dialog->windowHandle()) << c.name;
                clickCancel(dialog);
            });
        // After Cancel the help window must still be visible, now with no parent, and still on the
        // dialog's topic.
        ui::HelpWindow* window = ui::helpWindow();
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_TRUE(window->isVisible()) << c.name << ": help stays open after the dialog";
        EXPECT_EQ(window->parentWidget(), nullptr) << c.name;
        EXPECT_EQ(window->currentContext(), c.context) << c.name;
    }
    // No dialog may have shown a message, and Cancel must have left the settings file unwritten.
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(store.path()));
    rememberedValues() = saved;
}

TEST_F(HelpTest, CloseHelpRemovesTheWindow)
{
    ui::showHelp(help::Contents);
    ASSERT_NE(ui::helpWindow(), nullptr);
    ui::closeHelp();
    EXPECT_EQ(ui::helpWindow(), nullptr);
    ui::closeHelp();  // twice is harmless
}

}  // namespace
}  // namespace sonorell::testing
