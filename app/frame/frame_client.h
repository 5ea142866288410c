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
    bool progressActive() const { return progressActive_; }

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

    QMdiArea* mdi_;
    std::array<BitmapButton*, 16> buttons_{};
    std::array<QString, kStatusFields> texts_;
    bool progressActive_ = false;
    QString progressCaption_;
    int32_t progressTotal_ = 0;
    int32_t progressPosition_ = 0;
};

}  // namespace sonorell::ui
