#pragma once
// Every picture the editor shows, in one place: the 15 button faces of the button bar, the
// program and sound window icons, the About picture and the two drag cursors. The art is
// SVG under app/resources/art/ (":/art/…"), rendered through QtSvg at the device pixel
// ratio it is shown at, so it stays sharp on any screen.
//
// Button faces. Each button has one SVG glyph drawn on a transparent 31 × 30 canvas; the
// three faces are made from it here:
//  - normal: light grey, a raised two-pixel bevel, the glyph;
//  - pressed: light grey, a sunken one-pixel bevel, the glyph one pixel right and down;
//  - disabled: light grey, the raised bevel, and the glyph's dark parts embossed (white one
//    pixel right and down under grey), its light parts gone, as classic greyed-out art.
// A bar button is the face plus a one-pixel outline (33 × 32). The bar puts button 1 at
// (-1, -1) and each next one 32 pixels further (10 more after buttons 1, 10 and 14), so
// neighbours share their black outline, the outer outlines at x = -1 and y = -1 fall
// outside the frame, and the bottom outline (y = 30) lies on the frame's black line there.

#include "drawing/bitmap_button.h"

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

namespace sonorell {

inline constexpr int kButtonCount = 15;

enum class Face { Normal = 0, Pressed = 1, Disabled = 2 };

// 31 × 30 logical pixels.
QSize buttonFaceSize();

// Button 1 … 15 and its face → the bitmap id of the button bar's numbering:
// 1600 + 10 × (button − 1) + face (1600 … 1742). 0 for a button out of range.
int buttonBitmapId(int button, Face face);

// Button 1 … 15 → the short name of its art ("open", "undo", … "channels") and the
// resource of its glyph (":/art/open.svg"). Empty for a button out of range.
QString buttonArtName(int button);
QString buttonArtPath(int button);

// Where the bar puts button 1 … 15 (its top-left outline pixel).
QPoint barButtonPosition(int button);

// The three faces of button 1 … 15 with their size, ready for a BitmapButton.
BitmapButton::Faces buttonFaces(int button);

// A face at any size and device pixel ratio (the icon renders on demand).
QIcon buttonFace(int button, Face face);

// A face rendered now: buttonFaceSize() at `dpr`, with its devicePixelRatio set.
QPixmap buttonFacePixmap(int button, Face face, qreal dpr);

// The program's icon (a stylised waveform), also the frame's window icon.
QIcon programIcon();

// The icon of a sound window (a page with a waveform).
QIcon soundWindowIcon();

// The About box's picture: the program's name over a waveform, aboutPictureSize() logical
// pixels at `dpr` (the application's ratio when none is given).
QSize aboutPictureSize();
QPixmap aboutPicture(qreal dpr = 0);

// The two drag cursors of the sound window, 32 × 32 logical pixels:
//  - Marker: shown over a marker line and while a marker is dragged or the block is being
//    selected; a vertical bar with arrows to the left and right; hot spot (15, 15), on the
//    bar's column at the middle of the arrows.
//  - Pencil: shown where a mouse edit of the samples can start and during the edit; a
//    pencil whose point is at the bottom left; hot spot (1, 30), the point's tip.
enum class DragCursor { Marker = 0, Pencil = 1 };
QPoint dragCursorHotSpot(DragCursor which);
QString dragCursorArtPath(DragCursor which);
QCursor dragCursor(DragCursor which, qreal dpr = 0);

// The three faces of a button made from any glyph, at the SVG's own size, in the same
// look as the bar's faces (normal raised, pressed sunken and shifted, disabled embossed).
BitmapButton::Faces glyphFaces(const QString& path);

// The Device Controls window's glyphs: rewind, pause, fast forward, play, stop, record
// (32 × 19, the order of the buttons 1500 … 1505) and the setup button's (64 × 20).
QStringList deviceButtonArtPaths();

// An icon of any SVG file or resource that renders it at the size and ratio it is shown at.
QIcon svgIcon(const QString& path);

// Any SVG resource rendered to a transparent image of `logicalSize` at `dpr` (its
// devicePixelRatio set). A null image when the SVG cannot be read.
QImage renderSvg(const QString& path, QSize logicalSize, qreal dpr);

// Every art resource, for checks and for the contact sheet.
QStringList allArtPaths();

}  // namespace sonorell
