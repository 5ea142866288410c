#pragma once
// The main window's client area: light grey, with the button bar along the top, the area
// of the sound windows in the middle and the two-row status area at the bottom, where the
// nine status fields and the progress meter are painted. The meter is painted at once
// while a long operation runs, so the user sees it move.

#include <QString>
#include <QWidget>
#include <array>

#include "program/services.h"

class QMdiArea;
class QPushButton;

namespace sonorell {
class BitmapButton;
}

namespace sonorell::ui {

inline constexpr int kStatusFields = 9;

class FrameClient final : public QWidget, public ProgressSink {
    Q_OBJECT
public:
    explicit FrameClient(QWidget* parent = nullptr);

    QMdiArea* mdiArea() const { return mdi_; }
    // Makes button 1 .. 15 of the bar.
    BitmapButton* addButton(int number);

    void setStatusText(int field, const QString& text);
    QString statusText(int field) const { return texts_[static_cast<std::size_t>(field)]; }
    // The text a field shows: its text, or with "Corrected Texts" on a zoom text too wide
    // for its field in the longest shorter form that fits.
    QString shownText(int field) const;
    // The pixels a field's text has, from where it starts to the field's right edge.
    int fieldRoom(int field) const;

    // ProgressSink.
    void progressShown(std::string_view caption, int32_t total) override;
    void progressMoved(int32_t position, int32_t total) override;
    void progressEnded() override;
    // While a meter that offers Cancel is shown, the user may press its button (or Esc);
    // every other key, click and close is held off until the operation ends.
    bool cancelRequested() override;
    bool progressActive() const { return progressActive_; }
    // The meter's Cancel button (null until a meter offered it).
    QPushButton* cancelButton() const { return cancel_; }

    // Paints the whole client area (status, meter, lines) into an image, for tests.
    QImage renderClient();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintStatusArea(QPainter& painter);
    void paintField(QPainter& painter, int field);
    void paintMeter(QPainter& painter);
    QRect lowerRowRect() const;
    void placeCancel();

    QMdiArea* mdi_;
    std::array<BitmapButton*, 16> buttons_{};
    std::array<QString, kStatusFields> texts_;
    bool progressActive_ = false;
    QString progressCaption_;
    int32_t progressTotal_ = 0;
    int32_t progressPosition_ = 0;
    bool progressCancellable_ = false;
    bool cancelChosen_ = false;
    QPushButton* cancel_ = nullptr;
    qint64 lastEvents_ = 0;  // when pending events were last handled (ms)
};

}  // namespace sonorell::ui
