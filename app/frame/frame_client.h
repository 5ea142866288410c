#pragma once
// The main window's client area: light grey, with the button bar along the top, the area
// of the sound windows in the middle and the two-row status area at the bottom, where the
// nine status fields and the progress meter are painted.
//
// A long operation runs on this thread and moves the meter as it goes; the meter is
// painted at most 30 times a second. While the frame runs a command, an open or a save
// (LongOperation), the program's other events are let through at the same moments, so
// that every window keeps repainting (a dialog that has just closed leaves nothing
// behind). Meanwhile the user's input goes nowhere, but for the Cancel button of a meter
// that offers it (an operation that may be abandoned, or any LongOperation with
// setStoppable) and Esc, which ask the operation to stop.

#include <QElapsedTimer>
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
    // every other key, click and close is held off until the operation ends. Asking lets
    // the waiting events through when it is time. stopRequested is the same question.
    bool cancelRequested() override;
    bool stopRequested() override { return cancelRequested(); }
    bool progressActive() const { return progressActive_; }
    // The meter's Cancel button (null until a meter offered it).
    QPushButton* cancelButton() const { return cancel_; }

    // The meter of a LongOperation can be stopped: the percentage done beside the bar and
    // a Cancel button; Esc does what the button does. Off: the meter as it always looked
    // (with Cancel only where the operation offers it, as an open does).
    void setStoppable(bool on) { stoppable_ = on; }
    bool stoppable() const { return stoppable_; }
    // Asks the running operation to stop (the button and Esc). The request holds until the
    // operation may be stopped (a command once it can put its sound back) or has ended.
    void requestStop();
    // While it lives, the frame runs a long operation: it starts without a stop request,
    // and the meter lets the program's events through as it moves.
    class LongOperation {
    public:
        explicit LongOperation(FrameClient& client) : client_(client), was_(client.pumps_)
        {
            client_.stopRequested_ = false;
            client_.pumps_ = true;
        }
        ~LongOperation() { client_.pumps_ = was_; }
        LongOperation(const LongOperation&) = delete;
        LongOperation& operator=(const LongOperation&) = delete;

    private:
        FrameClient& client_;
        bool was_;
    };
    // How often the meter has been painted during the current (or last) operation.
    int meterPaints() const { return meterPaints_; }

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
    // Paints the meter now and lets the waiting events through (input held back but for
    // the Cancel button and Esc).
    void paintMeterAndPump();
    void letEventsThrough();
    void placeCancel();

    QMdiArea* mdi_;
    std::array<BitmapButton*, 16> buttons_{};
    std::array<QString, kStatusFields> texts_;
    bool progressActive_ = false;
    QString progressCaption_;
    int32_t progressTotal_ = 0;
    int32_t progressPosition_ = 0;
    bool stoppable_ = false;             // the "Cancel Button" option
    bool progressCancellable_ = false;   // the meter shown now offers Cancel
    bool stopRequested_ = false;
    bool pumps_ = false;    // inside a LongOperation
    bool pumping_ = false;  // letting events through now
    QPushButton* cancel_ = nullptr;
    QElapsedTimer sincePaint_;
    QElapsedTimer sincePump_;
    int meterPaints_ = 0;
};

}  // namespace sonorell::ui
