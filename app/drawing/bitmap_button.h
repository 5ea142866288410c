#pragma once
// BitmapButton: a push button that shows one of three pictures (faces) and draws its own
// outlines, as the button bar and the About box use it.
//
// Size: the face size plus 4 pixels in each direction with a border, plus 2 without.
// Painting, in logical pixels (b is 1 with a border, 0 without):
//  - the face: the disabled face whenever the button is disabled, else the pressed face
//    while it is held down, else the normal one; drawn at (1 + b, 1 + b);
//  - with a border: a black outline one pixel inside the button, and the outer outline
//    black for an enabled default button, light grey otherwise; without a border: a black
//    outer outline;
//  - with the focus flag set and the keyboard focus on the button: a dotted focus
//    rectangle inset by b + 3, one pixel further right and down while pressed.
// Focus: with the focus flag set the button takes the focus from the keyboard (Tab) and the
// mouse; with it clear only a click gives it the focus, and when the button is released it
// hands the focus back to the parent widget (through the parent's focus proxy, when it has
// one), so that a click on a bar button leaves the keyboard with the window the user works
// in. A button that never had the focus (click() from code) takes it from no one.

#include <QAbstractButton>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace sonorell {

class BitmapButton : public QAbstractButton {
    Q_OBJECT

public:
    // The three faces and their size in logical pixels. Each face is rendered at the
    // device pixel ratio it is shown at (an SVG icon stays sharp at any ratio).
    struct Faces {
        QIcon normal;
        QIcon pressed;
        QIcon disabled;
        QSize size;
    };

    struct Options {
        bool border = false;         // two outlines (+4) instead of one (+2)
        bool focusFlag = false;      // draws the focus rectangle and keeps the focus
        bool defaultButton = false;  // the outer outline is black while enabled
    };

    BitmapButton(QWidget* parent, int id, Faces faces, QPoint position, Options options);

    // Faces from pixmaps; the size is the normal pixmap's logical (device-independent) size.
    BitmapButton(QWidget* parent, int id, const QPixmap& normal, const QPixmap& pressed,
                 const QPixmap& disabled, QPoint position, Options options);

    // Faces from SVG files or resources (":/art/…"); the size is the normal SVG's own size.
    BitmapButton(QWidget* parent, int id, const QString& normalSvg, const QString& pressedSvg,
                 const QString& disabledSvg, QPoint position, Options options);

    int id() const { return id_; }
    const Faces& faces() const { return faces_; }
    const Options& options() const { return options_; }
    void setFaces(Faces faces);

    // The face the button shows in its present state.
    const QIcon& currentFace() const;

    // Face size + 4 with a border, + 2 without.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void handleReleased();

    int id_;
    Faces faces_;
    Options options_;
};

}  // namespace sonorell
