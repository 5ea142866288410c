#pragma once
// The main window's client area: light grey, with the button bar along the top, the area
// of the sound windows in the middle and the two-row status area at the bottom, where the
// nine status fields and the progress meter are painted.
//
// A long operation runs on this thread and moves the meter as it goes; the meter is
// painted at most 30 times a second. While the frame runs a command, an open or a save
// (LongOperation), the program's other events are let through at the same moments, so
// that every window keeps repainting (a dialog that has just closed leaves nothing
// behind). Meanwhile the user's input goes nowhere, but for the Cancel button of the
// meter that can be stopped (setStoppable) and Esc, which ask the operation to stop.

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <array>

#include "program/services.h"

class QMdiArea;
class QToolButton;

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

    // ProgressSink.
    void progressShown(std::string_view caption, int32_t total) override;
    void progressMoved(int32_t position, int32_t total) override;
    void progressEnded() override;
    bool stopRequested() override { return stopRequested_; }
    bool progressActive() const { return progressActive_; }

    // The meter that can be stopped: the percentage done beside the bar and a Cancel
    // button; Esc does what the button does. Off: the meter as it always looked, and no stop.
    void setStoppable(bool on) { stoppable_ = on; }
    bool stoppable() const { return stoppable_; }
    QToolButton* cancelButton() const { return cancel_; }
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

private:
    void paintStatusArea(QPainter& painter);
    void paintField(QPainter& painter, int field);
    void paintMeter(QPainter& painter);
    QRect lowerRowRect() const;
    // Paints the meter now and lets the waiting events through (input held back but for
    // the Cancel button and Esc).
    void paintMeterAndPump();
    void placeCancelButton();
    class InputGuard;

    QMdiArea* mdi_;
    std::array<BitmapButton*, 16> buttons_{};
    std::array<QString, kStatusFields> texts_;
    bool progressActive_ = false;
    QString progressCaption_;
    int32_t progressTotal_ = 0;
    int32_t progressPosition_ = 0;
    bool stoppable_ = false;
    bool stopRequested_ = false;
    bool cursorChanged_ = false;
    bool pumps_ = false;    // inside a LongOperation
    bool pumping_ = false;  // letting events through now
    QToolButton* cancel_ = nullptr;
    QElapsedTimer sincePaint_;
    int meterPaints_ = 0;
};

}  // namespace sonorell::ui
