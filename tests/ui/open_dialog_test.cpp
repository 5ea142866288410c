// The Open dialog lists the engine's filters, in order, the old seven with the new
// formats before "All (*.*)".

#include <gtest/gtest.h>

#include <QFileDialog>

#include "formats/open_sound.h"
#include "frame/file_choosers.h"
#include "frame/main_frame.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"

namespace sonorell {
namespace {

using namespace testing;

TEST(OpenDialogTest, ListsTheEnginesFiltersInOrder)
{
    TempDir dir;
    ui::MainFrame frame(dir / "sonorell.ini");
    QStringList shown;
    const QString chosen = driveDialog([&] { return ui::runOpenFileDialog(frame); }, [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), "Open Sound File");
        shown = files->nameFilters();
        dialog->reject();
    });
    EXPECT_TRUE(chosen.isEmpty());
    QStringList expected;
    for (const FileFilter& f : openFileFilters()) expected << QString::fromUtf8(f.description.data(), f.description.size());
    ASSERT_EQ(shown.size(), expected.size());
    for (qsizetype i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i].startsWith(expected[i] + " (")) << shown[i].toStdString();
    EXPECT_EQ(shown[7], "Ogg (.ogg, .oga, .opus) (*.ogg *.oga *.opus)");
    EXPECT_EQ(shown.back(), "All (*.*) (*)");
}

}  // namespace
}  // namespace sonorell
