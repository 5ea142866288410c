#pragma once
// The system clipboard as the commands see it: a sound travels as a whole RIFF WAVE file
// in memory, offered as both "audio/wav" and "audio/x-wav" so that other programs can
// paste it, and taken from either type when another program put one there.

#include <QObject>
#include <optional>
#include <vector>

#include "commands/command_table.h"

class QClipboard;

namespace sonorell::ui {

inline constexpr const char* kWaveMime = "audio/wav";
inline constexpr const char* kWaveMimeAlt = "audio/x-wav";

class SystemClipboard final : public QObject, public CommandClipboard {
    Q_OBJECT
public:
    explicit SystemClipboard(QObject* parent = nullptr);

    std::optional<std::vector<uint8_t>> image() override;
    void setImage(const ByteBlock& image) override;

    // True when the clipboard offers a WAVE image (checked when the clipboard changes).
    bool holdsSound() const { return holdsSound_; }

signals:
    // The clipboard's content changed (in this program or another); holdsSound() is new.
    void changed();

private:
    void refresh();
    QClipboard* clipboard_;
    bool holdsSound_ = false;
};

}  // namespace sonorell::ui
