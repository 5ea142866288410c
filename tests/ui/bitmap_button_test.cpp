// BitmapButton: its size, which face it shows in each state, its outlines, the focus
// rectangle, and where the keyboard focus goes when it is released.

#include <gtest/gtest.h>

#include "drawing/art.h"
#include "drawing/bitmap_button.h"
#include "drawing/draw_helpers.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace sonorell;

namespace {

// Three clearly different solid colours, so a single grabbed pixel tells which of the normal,
// pressed or disabled faces was drawn.
const QColor kNormal{200, 40, 40};
const QColor kPressed{40, 200, 40};
const QColor kDisabled{40, 40, 200};
// With a 10 × 8 face, a plain button is expected at 12 × 10 and a bordered one at 14 × 12.
const QSize kFace{10, 8};

QPixmap solid(const QColor& colour)
{
    QPixmap pixmap(kFace);
    pixmap.fill(colour);
    return pixmap;
}

// Every test button has id 7 and sits at (5, 6), with one solid colour per face, so tests can
// check both placement and face choice.
BitmapButton* makeButton(QWidget* parent, BitmapButton::Options options)
{
    return new BitmapButton(parent, 7, solid(kNormal), solid(kPressed), solid(kDisabled), QPoint(5, 6), options);
}

// Grabbing through RGB32 drops alpha, so pixels compare directly with the opaque QColor constants.
QImage look(BitmapButton& button)
{
    return button.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// XOR with 0xffffff turns each channel into 255 − value, and alpha is then forced opaque. For
// example, kNormal (200, 40, 40) becomes (55, 215, 215), which is how a focus-rectangle pixel over
// the normal face should read.
QRgb inverted(const QColor& c)
{
    return (c.rgb() ^ 0x00ffffffu) | 0xff000000u;
}

// A shown, active top-level window, so that focus can be given and taken.
struct Window {
    QWidget widget;
    Window()
    {
        widget.resize(100, 80);
        // StrongFocus lets the window itself hold the focus, which the release test relies on when
        // a bar button hands focus back.
        widget.setFocusPolicy(Qt::StrongFocus);
        widget.show();
        // Focus is only given inside an active window. A failed wait is recorded, but construction
        // still finishes.
        QApplication::setActiveWindow(&widget);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
};

}  // namespace

TEST(BitmapButton, SizeIsTheFacePlusFourWithABorderOrTwoWithout)
{
    QWidget parent;
    BitmapButton* plain = makeButton(&parent, {});
    BitmapButton* bordered = makeButton(&parent, {.border = true});
    // The face plus a one-pixel outline on each side gives 10 + 2 by 8 + 2. The border option adds
    // a second ring: 10 + 4 by 8 + 4.
    EXPECT_EQ(plain->size(), QSize(12, 10));
    EXPECT_EQ(bordered->size(), QSize(14, 12));
    EXPECT_EQ(plain->pos(), QPoint(5, 6));
    EXPECT_EQ(plain->id(), 7);

    // From SVG art: the SVG's own size, here a bar button's 31 × 30 face.
    BitmapButton fromSvg(&parent, 1, buttonArtPath(1), buttonArtPath(1), buttonArtPath(1), QPoint(-1, -1), {});
    // No border, so 31 + 2 by 30 + 2.
    EXPECT_EQ(fromSvg.size(), QSize(33, 32));
}

TEST(BitmapButton, ShowsTheFaceOfItsStateAndADisabledButtonAlwaysItsDisabledFace)
{
    struct Case {
        bool enabled;
        bool down;
        QColor face;
    };
    // The last case shows that being down does not beat being disabled.
    const Case cases[] = {
        {true, false, kNormal},
        {true, true, kPressed},
        {false, false, kDisabled},
        {false, true, kDisabled},
    };
    for (bool border : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "border " << border << " enabled " << c.enabled << " down " << c.down);
            QWidget parent;
            BitmapButton* button = makeButton(&parent, {.border = border});
            button->setEnabled(c.enabled);
            button->setDown(c.down);
            const QImage image = look(*button);
            // A border pushes the face one pixel further in.
            const int b = border ? 1 : 0;
            // The face covers exactly (1 + b, 1 + b) … (face + b, face + b).
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    // For a plain button the face spans x 1…10 and y 1…8. Every pixel outside that
                    // must differ from the face colour, which proves the face is neither cut short
                    // nor drawn too wide.
                    const bool inFace = x >= 1 + b && x <= kFace.width() + b && y >= 1 + b && y <= kFace.height() + b;
                    if (inFace)
                        ASSERT_EQ(image.pixelColor(x, y), c.face) << x << "," << y;
                    else
                        ASSERT_NE(image.pixelColor(x, y), c.face) << x << "," << y;
                }
        }
    }
}

TEST(BitmapButton, Outlines)
{
    struct Case {
        bool border;
        bool defaultButton;
        bool enabled;
        QColor outer;
    };
    // The outer ring is black without a border. With a border it is black only on an enabled
    // default button, and light grey otherwise.
    const Case cases[] = {
        {false, false, true, kBlack},      {false, true, true, kBlack},       {false, false, false, kBlack},
        {true, true, true, kBlack},        {true, true, false, kLightGrey},   {true, false, true, kLightGrey},
        {true, false, false, kLightGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "border " << c.border << " default " << c.defaultButton << " enabled " << c.enabled);
        QWidget parent;
        BitmapButton* button = makeButton(&parent, {.border = c.border, .defaultButton = c.defaultButton});
        button->setEnabled(c.enabled);
        const QImage image = look(*button);
        // r and b are the last column and the last row of the grab.
        const int r = image.width() - 1, b = image.height() - 1;
        for (int x = 0; x <= r; ++x) {
            EXPECT_EQ(image.pixelColor(x, 0), c.outer) << x;
            EXPECT_EQ(image.pixelColor(x, b), c.outer) << x;
        }
        for (int y = 0; y <= b; ++y) {
            EXPECT_EQ(image.pixelColor(0, y), c.outer) << y;
            EXPECT_EQ(image.pixelColor(r, y), c.outer) << y;
        }
        // Only the top row and the right column of the inner ring are checked.
        if (c.border) {  // the black outline one pixel inside
            for (int x = 1; x < r; ++x)
                EXPECT_EQ(image.pixelColor(x, 1), kBlack) << x;
            for (int y = 1; y < b; ++y)
                EXPECT_EQ(image.pixelColor(r - 1, y), kBlack) << y;
        }
    }
}

TEST(BitmapButton, FocusRectangleOnlyWithTheFocusFlagAndShiftedWhilePressed)
{
    Window window;
    for (bool border : {false, true}) {
        SCOPED_TRACE(border);
        const int b = border ? 1 : 0;
        BitmapButton* withFlag = makeButton(&window.widget, {.border = border, .focusFlag = true});
        BitmapButton* withoutFlag = makeButton(&window.widget, {.border = border});
        withFlag->show();
        withoutFlag->show();

        withFlag->setFocus();
        ASSERT_TRUE(withFlag->hasFocus());
        QImage image = look(*withFlag);
        // Inset b + 3: its top-left pixel inverted, the one beside it (odd) not, the face
        // just outside it untouched.
        const int inset = b + 3;
        EXPECT_EQ(image.pixel(inset, inset), inverted(kNormal));
        EXPECT_EQ(image.pixelColor(inset + 1, inset), kNormal);
        EXPECT_EQ(image.pixelColor(inset - 1, inset - 1), kNormal);
        const int right = withFlag->width() - 1 - inset;
        const int bottom = withFlag->height() - 1 - inset;
        // The rectangle is dotted from the inset on, so the right edge is checked at a column of
        // matching parity. Plain: right = 12 − 1 − 3 = 8, and (8 + 3) & 1 = 1, so column 7 is
        // checked.
        EXPECT_EQ(image.pixel(right - ((right + inset) & 1), inset), inverted(kNormal));
        EXPECT_EQ(image.pixelColor(right + 1, bottom + 1), kNormal);

        withFlag->setDown(true);
        image = look(*withFlag);
        // While the button is pressed, the rectangle moves one pixel right and down along with the
        // pressed look.
        EXPECT_EQ(image.pixelColor(inset, inset), kPressed);  // moved away
        EXPECT_EQ(image.pixel(inset + 1, inset + 1), inverted(kPressed));
        withFlag->setDown(false);

        // The same state without the flag: no focus rectangle at all.
        withoutFlag->setFocus();
        ASSERT_TRUE(withoutFlag->hasFocus());
        image = look(*withoutFlag);
        // Every face pixel must keep its own colour, so not even one inverted dot is allowed.
        for (int y = 1 + b; y <= kFace.height() + b; ++y)
            for (int x = 1 + b; x <= kFace.width() + b; ++x)
                ASSERT_EQ(image.pixelColor(x, y), kNormal) << x << "," << y;
        // Deleting both buttons lets the next border pass start with fresh buttons and no leftover
        // focus.
        delete withFlag;
        delete withoutFlag;
    }
}

TEST(BitmapButton, ReleasedWithoutTheFocusFlagHandsTheFocusBackToItsParent)
{
    Window window;
    BitmapButton* bar = makeButton(&window.widget, {});
    BitmapButton* dialogButton = makeButton(&window.widget, {.focusFlag = true});
    dialogButton->move(40, 6);
    bar->show();
    dialogButton->show();
    // The spy counts clicks on the bar button only, both from the mouse and from code.
    QSignalSpy clicks(bar, &QAbstractButton::clicked);

    // A button without the focus flag, released after a mouse click, passes the focus to its
    // parent window.
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(window.widget.hasFocus());
    EXPECT_FALSE(bar->hasFocus());

    QTest::mouseClick(dialogButton, Qt::LeftButton);
    EXPECT_TRUE(dialogButton->hasFocus());

    // Clicked from code, a bar button never had the focus and takes it from no one.
    dialogButton->setFocus();
    // A click from code leaves the focus where it was, here on the dialog button.
    bar->click();
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_TRUE(dialogButton->hasFocus());
}

TEST(BitmapButton, FacesAreDrawnAtTheWidgetsRatio)
{
    // SVG faces: the button asks its face for a pixmap at its own device pixel ratio, so
    // a face rendered at 2 has twice the pixels and covers the same logical area.
    const QPixmap face = buttonFace(3, Face::Normal).pixmap(buttonFaceSize(), 2.0);
    // The 31 × 30 face at ratio 2 gives 62 × 60 device pixels.
    EXPECT_EQ(face.size(), QSize(62, 60));
    EXPECT_EQ(face.deviceIndependentSize().toSize(), buttonFaceSize());

    QWidget parent;
    BitmapButton button(&parent, 3,
                        BitmapButton::Faces{buttonFace(3, Face::Normal), buttonFace(3, Face::Pressed),
                                            buttonFace(3, Face::Disabled), buttonFaceSize()},
                        QPoint(-1, -1), {});
    // Faces handed over as a set keep the usual outline: 31 + 2 by 30 + 2.
    EXPECT_EQ(button.size(), QSize(33, 32));
    const QImage image = look(button);
    const QImage expected = buttonFacePixmap(3, Face::Normal, 1).toImage().convertToFormat(QImage::Format_RGB32);
    // At ratio 1 the face sits inside the one-pixel outline at (1, 1), so its 31 × 30 area must
    // equal the face pixmap rendered on its own.
    EXPECT_EQ(image.copy(1, 1, 31, 30), expected);
}
