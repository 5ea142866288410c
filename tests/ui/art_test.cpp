// The editor's art: every picture loads from the resources and renders at 1x and 2x, the
// three faces of every button differ, and the numbering and hot spots are the ones the
// rest of the editor relies on. SONORELL_ART_SHEET=/path.png also writes a contact sheet
// of everything (1x above, 2x below) for a look by eye.

#include <gtest/gtest.h>

#include "drawing/art.h"
#include "drawing/draw_helpers.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdlib>
#include <set>

using namespace sonorell;

namespace {

// Pixels that differ between two images of the same size.
int differingPixels(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return -1;
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            count += x.pixel(col, row) != y.pixel(col, row);
    return count;
}

int opaquePixels(const QImage& image)
{
    const QImage x = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            count += qAlpha(x.pixel(col, row)) > 128;
    return count;
}

// Distinct colours in an image: a blank or one-colour rendering has one.
std::size_t distinctColours(const QImage& image)
{
    const QImage x = image.convertToFormat(QImage::Format_ARGB32);
    std::set<QRgb> colours;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            colours.insert(x.pixel(col, row));
    return colours.size();
}

}  // namespace

TEST(Art, EveryResourceIsValidSvg)
{
    for (const QString& path : allArtPaths()) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFile::exists(path));
        QSvgRenderer renderer(path);
        EXPECT_TRUE(renderer.isValid());
        EXPECT_FALSE(renderer.defaultSize().isEmpty());
    }
}

TEST(Art, EveryResourceRendersSomethingAtOneAndTwoTimes)
{
    for (const QString& path : allArtPaths()) {
        SCOPED_TRACE(path.toStdString());
        const QSize size = QSvgRenderer(path).defaultSize();
        for (qreal dpr : {1.0, 2.0}) {
            const QImage image = renderSvg(path, size, dpr);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), size * dpr);
            EXPECT_EQ(image.devicePixelRatio(), dpr);
            // At least a twentieth of the canvas is drawn on.
            EXPECT_GT(opaquePixels(image), image.width() * image.height() / 20);
        }
    }
}

TEST(Art, ButtonNumberingAndResources)
{
    EXPECT_EQ(buttonFaceSize(), QSize(31, 30));
    EXPECT_EQ(buttonBitmapId(1, Face::Normal), 1600);
    EXPECT_EQ(buttonBitmapId(1, Face::Pressed), 1601);
    EXPECT_EQ(buttonBitmapId(2, Face::Normal), 1610);
    EXPECT_EQ(buttonBitmapId(15, Face::Disabled), 1742);
    EXPECT_EQ(buttonBitmapId(0, Face::Normal), 0);
    EXPECT_EQ(buttonBitmapId(16, Face::Normal), 0);
    EXPECT_EQ(buttonArtPath(1), ":/art/open.svg");
    EXPECT_EQ(buttonArtPath(15), ":/art/channels.svg");
    EXPECT_TRUE(buttonArtPath(16).isEmpty());
    EXPECT_TRUE(buttonFace(0, Face::Normal).isNull());
    std::set<QString> names;
    for (int button = 1; button <= kButtonCount; ++button) {
        names.insert(buttonArtName(button));
        // Each glyph is drawn on the face's own canvas.
        EXPECT_EQ(QSvgRenderer(buttonArtPath(button)).defaultSize(), buttonFaceSize()) << button;
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kButtonCount));
}

TEST(Art, BarLayoutSharesOutlinesBetweenNeighbours)
{
    EXPECT_EQ(barButtonPosition(1), QPoint(-1, -1));
    EXPECT_EQ(barButtonPosition(2), QPoint(41, -1));
    EXPECT_EQ(barButtonPosition(10), QPoint(297, -1));
    EXPECT_EQ(barButtonPosition(11), QPoint(339, -1));
    EXPECT_EQ(barButtonPosition(14), QPoint(435, -1));
    EXPECT_EQ(barButtonPosition(15), QPoint(477, -1));
    const QSize button = buttonFaceSize() + QSize(2, 2);
    // Buttons 2 and 3 overlap in exactly one column; the bottom outline is row 30.
    EXPECT_EQ(barButtonPosition(2).x() + button.width() - 1, barButtonPosition(3).x());
    EXPECT_EQ(barButtonPosition(1).y() + button.height() - 1, 30);
    const BitmapButton::Faces faces = buttonFaces(4);
    EXPECT_EQ(faces.size, buttonFaceSize());
    EXPECT_FALSE(faces.normal.isNull());
    EXPECT_FALSE(faces.pressed.isNull());
    EXPECT_FALSE(faces.disabled.isNull());
}

TEST(Art, ThreeFacesOfEveryButtonDiffer)
{
    for (int button = 1; button <= kButtonCount; ++button) {
        SCOPED_TRACE(button);
        for (qreal dpr : {1.0, 2.0}) {
            const QImage normal = buttonFacePixmap(button, Face::Normal, dpr).toImage();
            const QImage pressed = buttonFacePixmap(button, Face::Pressed, dpr).toImage();
            const QImage disabled = buttonFacePixmap(button, Face::Disabled, dpr).toImage();
            ASSERT_EQ(normal.size(), buttonFaceSize() * dpr);
            EXPECT_EQ(normal.devicePixelRatio(), dpr);
            EXPECT_GT(distinctColours(normal), 4u);
            // Clearly distinct: at least a tenth of the face changes.
            const int tenth = normal.width() * normal.height() / 10;
            EXPECT_GT(differingPixels(normal, pressed), tenth);
            EXPECT_GT(differingPixels(normal, disabled), tenth);
            EXPECT_GT(differingPixels(pressed, disabled), tenth);
        }
    }
}

TEST(Art, FacesHaveTheirBevelsAndTheDisabledFaceIsGrey)
{
    const QImage normal = buttonFacePixmap(1, Face::Normal, 1).toImage();
    const QImage pressed = buttonFacePixmap(1, Face::Pressed, 1).toImage();
    const QImage disabled = buttonFacePixmap(1, Face::Disabled, 1).toImage();
    // Raised: white left and top, grey right and bottom, two pixels deep.
    for (int k : {0, 1}) {
        EXPECT_EQ(normal.pixelColor(k, 15), kWhite);
        EXPECT_EQ(normal.pixelColor(15, k), kWhite);
        EXPECT_EQ(normal.pixelColor(30 - k, 15), kGrey);
        EXPECT_EQ(normal.pixelColor(15, 29 - k), kGrey);
    }
    // Pressed: sunken, one pixel.
    EXPECT_EQ(pressed.pixelColor(0, 15), kGrey);
    EXPECT_EQ(pressed.pixelColor(15, 0), kGrey);
    EXPECT_EQ(pressed.pixelColor(30, 15), kWhite);
    // Disabled: nothing but light grey, white and grey tones.
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x) {
            const QColor c = disabled.pixelColor(x, y);
            EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
        }
}

TEST(Art, IconsAndAboutPicture)
{
    for (const QIcon& icon : {programIcon(), soundWindowIcon()}) {
        ASSERT_FALSE(icon.isNull());
        for (int size : {16, 32, 48}) {
            for (qreal dpr : {1.0, 2.0}) {
                const QPixmap pm = icon.pixmap(QSize(size, size), dpr);
                EXPECT_EQ(pm.size(), QSize(size, size) * dpr);
                EXPECT_GT(opaquePixels(pm.toImage()), pm.width() * pm.height() / 5);
            }
        }
    }
    const QSize about = aboutPictureSize();
    EXPECT_GE(about.width(), 180);
    EXPECT_GE(about.height(), 100);
    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap picture = aboutPicture(dpr);
        EXPECT_EQ(picture.size(), about * dpr);
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), about);
        EXPECT_GT(distinctColours(picture.toImage()), 20u);
    }
}

TEST(Art, DragCursorsHaveTheirHotSpotsOnTheArt)
{
    for (DragCursor which : {DragCursor::Marker, DragCursor::Pencil}) {
        for (qreal dpr : {1.0, 2.0}) {
            const QCursor cursor = dragCursor(which, dpr);
            EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
            EXPECT_EQ(cursor.hotSpot(), dragCursorHotSpot(which));
            EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32) * dpr);
            // The hot spot pixel is drawn (black), so the user sees exactly where it acts.
            const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            const QPoint hot = dragCursorHotSpot(which) * dpr;
            const QRgb pixel = image.pixel(hot + QPoint(int(dpr) / 2, int(dpr) / 2));
            EXPECT_GT(qAlpha(pixel), 128);
            EXPECT_LT(qGray(pixel), 96);
        }
    }
    EXPECT_EQ(dragCursorHotSpot(DragCursor::Marker), QPoint(15, 15));
    EXPECT_EQ(dragCursorHotSpot(DragCursor::Pencil), QPoint(1, 30));
}

// ------------------------------------------------------------------ the contact sheet

namespace {

// Everything on one sheet, drawn in logical pixels at `dpr`.
QImage contactSheet(qreal dpr)
{
    const QSize logical(640, 330);
    QImage sheet = makeCacheImage(logical, dpr);
    QPainter p(&sheet);
    LabelFontScope font(p);

    // The button bar as the frame lays it out, each face inside its one-pixel black
    // outline; three rows for the three faces.
    const char* rowNames[] = {"normal", "pressed", "disabled"};
    for (int row = 0; row < 3; ++row) {
        const int top = 8 + row * 40;
        drawShadowText(p, 4, top + 10, rowNames[row], 2);
        for (int button = 1; button <= kButtonCount; ++button) {
            const QPoint at = barButtonPosition(button) + QPoint(61, top + 1);
            const QPixmap face = buttonFacePixmap(button, static_cast<Face>(row), dpr);
            drawBitmap(p, face, at.x() + 1, at.y() + 1);
            fillOrFrame(p, QRect(at, buttonFaceSize() + QSize(2, 2)), 1, kBlack);
        }
    }

    // Icons at their usual sizes.
    int x = 8;
    const int iconTop = 136;
    drawShadowText(p, x, iconTop, "icons", 2);
    for (const QIcon& icon : {programIcon(), soundWindowIcon()}) {
        for (int size : {16, 24, 32, 48, 64}) {
            icon.paint(&p, QRect(x, iconTop + 16, size, size));
            x += size + 8;
        }
        x += 8;
    }

    // Cursors on the bar's grey and on the graph's black, hot spot marked in red.
    const int cursorTop = 232;
    drawShadowText(p, 8, cursorTop, "cursors", 2);
    x = 8;
    for (DragCursor which : {DragCursor::Marker, DragCursor::Pencil}) {
        for (const QColor& background : {kLightGrey, kBlack}) {
            p.fillRect(QRect(x, cursorTop + 16, 40, 40), background);
            const QPixmap cursor = dragCursor(which, dpr).pixmap();
            drawBitmap(p, cursor, x + 4, cursorTop + 20);
            const QPoint hot = QPoint(x + 4, cursorTop + 20) + dragCursorHotSpot(which);
            drawHLine(p, hot.x() - 7, hot.x() - 4, hot.y(), Qt::red);
            drawVLine(p, hot.y() + 4, hot.y() + 7, hot.x(), Qt::red);
            x += 48;
        }
    }

    // The About picture.
    drawShadowText(p, 330, iconTop, "about", 2);
    drawBitmap(p, aboutPicture(dpr), 330, iconTop + 16);
    fillOrFrame(p, QRect(QPoint(329, iconTop + 15), aboutPictureSize() + QSize(2, 2)), 1, kBlack);
    return sheet;
}

}  // namespace

TEST(Art, ContactSheet)
{
    const char* target = std::getenv("SONORELL_ART_SHEET");
    if (!target || !*target)
        GTEST_SKIP() << "set SONORELL_ART_SHEET=/some/file.png to write the contact sheet";
    const QImage one = contactSheet(1);
    const QImage two = contactSheet(2);
    QImage both(two.width(), one.height() + two.height(), QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter p(&both);
    p.drawImage(QPoint(0, 0), one.copy());  // copies drop the ratio: device pixels 1:1
    QImage twoPixels = two.copy();
    twoPixels.setDevicePixelRatio(1);
    p.drawImage(QPoint(0, one.height()), twoPixels);
    p.end();
    ASSERT_TRUE(both.save(QString::fromLocal8Bit(target)));
}
