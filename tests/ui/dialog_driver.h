#pragma once
// Driving modal dialogs from widget tests: the dialog function runs as the program runs
// it, and `drive` operates the dialog once it is up (typing, clicking), as a user would.
// A dialog that `drive` leaves open is cancelled, so that a failing test cannot hang.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "dialogs/bound_dialog.h"

namespace sonorell::testing {

// Runs `open` (which shows a modal dialog and returns when it closes) while `drive`
// handles the dialog. Returns what `open` returned.
template <class Open>
auto driveDialog(Open open, std::function<void(QDialog*)> drive)
{
    // Work that shows the meter before its dialog (a measurement, an open) lets events
    // through while it runs: until the dialog is up, look again a little later.
    struct Looking {
        std::function<void(QDialog*)> drive;
        bool reached = false;
        bool returned = false;
        int looks = 0;
    };
    constexpr int kLookEveryMs = 10;
    constexpr int kLooks = 3000;  // 30 s
    auto state = std::make_shared<Looking>();
    state->drive = std::move(drive);
    auto look = std::make_shared<std::function<void()>>();
    *look = [state, weak = std::weak_ptr<std::function<void()>>(look)] {
        if (state->returned) return;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (++state->looks < kLooks) {
                if (auto again = weak.lock()) QTimer::singleShot(kLookEveryMs, [again] { (*again)(); });
                return;
            }
            state->reached = true;
            ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        state->reached = true;
        state->drive(dialog);
        if (dialog->isVisible() && QApplication::activeModalWidget() == dialog) dialog->reject();
    };
    QTimer::singleShot(0, [look] { (*look)(); });
    auto result = open();
    state->returned = true;
    EXPECT_TRUE(state->reached) << "the dialog function returned before its dialog was driven";
    return result;
}

// Replaces the text of an edit or of an editable list by typing, as the user would
// (select all, then the keys), so that the typing limit applies.
inline void typeInto(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
    } else {
        QTest::keyClicks(edit, text);
    }
}
inline void typeInto(QComboBox* combo, const QString& text)
{
    ASSERT_NE(combo, nullptr);
    typeInto(combo->lineEdit(), text);
}

inline void clickControl(QDialog* dialog, int id)
{
    auto* button = ui::findControl<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    // Push buttons take a real click; a check box or radio button may be wider than its
    // text, so it is clicked as the keyboard would.
    if (button->isCheckable()) {
        button->click();
    } else {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}
inline void clickOk(QDialog* dialog) { clickControl(dialog, ui::control_id::Ok); }
inline void clickCancel(QDialog* dialog) { clickControl(dialog, ui::control_id::Cancel); }

inline std::string str(const QString& text) { return text.toStdString(); }

}  // namespace sonorell::testing
