#pragma once
// The measuring commands of the Effects menu: "Statistics..." measures the marked block
// (the whole sound when one frame is marked) under the progress meter and shows its peaks,
// RMS level, DC offset and loudness; "Normalize..." measures the block, shows the one gain
// that brings it to a loudness or peak target (and, when a true-peak ceiling holds it
// back, says so and offers the largest gain that keeps the ceiling), and applies it.

class QDialog;
class QWidget;

namespace sonorell::analysis {
struct BlockStatistics;
}

namespace sonorell::ui {

class MainFrame;
class SoundWindow;

namespace statistics_id {
inline constexpr int Block = 101, Table = 102, Loudness = 103, Copy = 104;
}
namespace normalize_id {
inline constexpr int Loudness = 101, Peak = 102, LoudnessTarget = 103, PeakTarget = 104, UseCeiling = 105,
                     Ceiling = 106, Measured = 107, Gain = 108, Note = 109;
}

void runStatisticsDialog(MainFrame& frame, SoundWindow& window);
void runNormalizeDialog(MainFrame& frame, SoundWindow& window);

// The Statistics dialog for figures already measured, not yet shown; the caller owns it.
QDialog* makeStatisticsDialog(QWidget* parent, const analysis::BlockStatistics& stats);

}  // namespace sonorell::ui
