// The engine's messages and questions shown as QMessageBox.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>

#include "dialogs/message_box.h"
#include "dialogs/prompt_dialogs.h"
#include "effects/effect_commands.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"

namespace sonorell::testing {
namespace {

struct Seen {
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
    bool plain = false;
};

// Looks at the message box once it is up, then presses `press` (NoButton: Escape).
void answerMessageBox(Seen& seen, QMessageBox::StandardButton press)
{
    QTimer::singleShot(0, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box came up";
            return;
        }
        seen.title = str(box->windowTitle());
        seen.text = str(box->text());
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.parent = box->parentWidget();
        seen.plain = box->textFormat() == Qt::PlainText;
        if (press == QMessageBox::NoButton) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            QTest::mouseClick(box->button(press), Qt::LeftButton);
        }
    });
}

TEST(QtMessageSink, ShowsCaptionTextIconAndButtonsWithTheSafeAnswerAsDefault)
{
    struct Case {
        MessageButtons buttons;
        MessageIcon icon;
        QMessageBox::StandardButtons shown;
        QMessageBox::Icon shownIcon;
        QMessageBox::StandardButton safe;
        QMessageBox::StandardButton press;
        Answer answer;
    };
    const Case cases[] = {
        {MessageButtons::Ok, MessageIcon::Exclamation, QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Ok,
         QMessageBox::Ok, Answer::Ok},
        {MessageButtons::OkCancel, MessageIcon::Exclamation, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Warning, QMessageBox::Cancel, QMessageBox::Ok, Answer::Ok},
        {MessageButtons::OkCancel, MessageIcon::Exclamation, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Warning, QMessageBox::Cancel, QMessageBox::NoButton, Answer::Cancel},
        {MessageButtons::YesNo, MessageIcon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question,
         QMessageBox::No, QMessageBox::Yes, Answer::Yes},
        {MessageButtons::YesNo, MessageIcon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question,
         QMessageBox::No, QMessageBox::NoButton, Answer::No},
        {MessageButtons::YesNoCancel, MessageIcon::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question, QMessageBox::Cancel,
         QMessageBox::No, Answer::No},
        {MessageButtons::YesNoCancel, MessageIcon::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question, QMessageBox::Cancel,
         QMessageBox::NoButton, Answer::Cancel},
        {MessageButtons::Ok, MessageIcon::Stop, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok,
         QMessageBox::Ok, Answer::Ok},
        {MessageButtons::Ok, MessageIcon::Information, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok,
         QMessageBox::NoButton, Answer::Ok},
    };
    ui::QtMessageSink sink;
    for (const Case& c : cases) {
        Seen seen;
        answerMessageBox(seen, c.press);
        const Answer answer = sink.showMessage("Close Sound", "'<b>x</b>' has changed.\nSave changes before closing?",
                                               c.buttons, c.icon);
        EXPECT_EQ(answer, c.answer) << static_cast<int>(c.buttons) << " " << c.press;
        EXPECT_EQ(seen.title, "Close Sound");
        EXPECT_EQ(seen.text, "'<b>x</b>' has changed.\nSave changes before closing?");
        EXPECT_TRUE(seen.plain) << "markup in a file name is shown as it is";
        EXPECT_EQ(seen.icon, c.shownIcon);
        EXPECT_EQ(seen.buttons, c.shown);
        EXPECT_EQ(seen.defaultButton, c.safe);
    }
}

TEST(QtMessageSink, InstalledItCarriesTheEnginesMessagesOverTheOpenDialog)
{
    ServicesOverride services;
    services->messages = nullptr;
    {
        ui::ScopedMessageSink installed;
        ASSERT_NE(services->messages, nullptr);
        Seen seen;
        int32_t value = 150;
        QDialog* prompt = nullptr;
        const bool ok = driveDialog(
            [&] { return ui::promptInteger(nullptr, "Change Volume", "Volume", "%", percentVolumeRange, value); },
            [&](QDialog* dialog) {
                prompt = dialog;
                typeInto(ui::findControl<QComboBox>(dialog, ui::prompt_id::Value), "12a");
                answerMessageBox(seen, QMessageBox::Ok);
                clickOk(dialog);
                EXPECT_TRUE(dialog->isVisible());
                clickCancel(dialog);
            });
        EXPECT_FALSE(ok);
        EXPECT_EQ(seen.title, "Data Error");
        EXPECT_EQ(seen.text, "Volume entry error.\nPlease enter numbers only.");
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.parent, prompt) << "the message belongs over the dialog";
    }
    EXPECT_EQ(services->messages, nullptr) << "the installer puts back what was there";
}

// A dialog run before any sink is installed still shows its field messages.
TEST(QtMessageSink, DialogsShowTheirMessagesEvenWithoutAnInstalledSink)
{
    ServicesOverride services;
    services->messages = nullptr;
    Seen seen;
    int32_t value = 50;
    driveDialog([&] { return ui::promptInteger(nullptr, "Fade Out", "Fade", "%", fadeRange, value); },
                [&](QDialog* dialog) {
                    typeInto(ui::findControl<QComboBox>(dialog, ui::prompt_id::Value), "0");
                    answerMessageBox(seen, QMessageBox::Ok);
                    clickOk(dialog);
                    clickCancel(dialog);
                });
    EXPECT_EQ(seen.title, "Range Error");
    EXPECT_EQ(seen.text, "Fade is out of range.\nValid range: 1 - 100");
    EXPECT_EQ(services->messages, nullptr);
}

}  // namespace
}  // namespace sonorell::testing
