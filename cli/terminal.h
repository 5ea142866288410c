#pragma once
// What the command-line tool shows in place of the editor's message boxes and meter.

#include <cstdint>
#include <string>

#include "program/services.h"

namespace sonorell::cli {

// Messages go to stderr as "CAPTION: text". A question takes its safe answer (No, Cancel)
// unless the user said --yes.
class StderrMessages final : public MessageSink {
public:
    explicit StderrMessages(bool yes) : yes_(yes) {}
    Answer showMessage(std::string_view caption, std::string_view text, MessageButtons buttons,
                       MessageIcon icon) override;
    int shown() const { return shown_; }

private:
    bool yes_;
    int shown_ = 0;
};

// A one-line progress bar on stderr: the caption and a percentage, redrawn in place.
class ProgressBar final : public ProgressSink {
public:
    void progressShown(std::string_view caption, int32_t total) override;
    void progressMoved(int32_t position, int32_t total) override;
    void progressEnded() override;

private:
    std::string caption_;
    int lastPercent_ = -1;
};

}  // namespace sonorell::cli
