/*
 * Shows the engine's messages and progress on stderr. Each message is one "caption: text" line,
 * answered as the --yes setting decides, and the progress bar redraws one line in place through
 * carriage returns.
 */
#include "cli/terminal.h"

#include <cstdio>

namespace sonorell::cli {

Answer StderrMessages::showMessage(std::string_view caption, std::string_view text,
                                   MessageButtons buttons, MessageIcon)
{
    ++shown_;
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    if (!yes_) return safeAnswer(buttons);
    switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel: return Answer::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel: return Answer::Yes;
    }
    return Answer::Ok;
}

void ProgressBar::progressShown(std::string_view caption, int32_t)
{
    caption_ = caption;
    lastPercent_ = -1;
    progressMoved(0, 1);
}

void ProgressBar::progressMoved(int32_t position, int32_t total)
{
    // The product is taken in 64 bits so position × 100 cannot overflow. Example: 512 of 2048
    // gives 25 %, so 25 × 30 ÷ 100 = 7 columns are filled.
    const int percent = total > 0 ? static_cast<int>(int64_t{position} * 100 / total) : 0;
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", caption_.c_str(), filled,
                 "##############################", kWidth - filled, "", percent);
    std::fflush(stderr);
}

void ProgressBar::progressEnded()
{
    // \033[K erases to the end of the line, leaving it blank for what stderr prints next.
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}

}  // namespace sonorell::cli
