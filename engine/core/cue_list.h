#pragma once
// The cue points of a sound: named frame positions carried by WAVE files.
// Kept in insertion order; never sorted, moved or clipped by edits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonorell {

struct CuePoint {
    int32_t id = 0;
    int32_t position = 0;
    std::string name;  // the label ("labl")
    std::string note;  // the description ("note")
};

class CueList {
public:
    // Slots are added five at a time; the count is a signed 16-bit number, so the list
    // never holds more than this many cues.
    static constexpr int kGrowth = 5;
    static constexpr int kMaxCues = 32767;
    static constexpr int32_t kHighestAssignedId = 50000;

    // Appends a cue. id -1 assigns the lowest unused id from 0 to 50000; any other id is
    // stored as given. False when the list is full or memory ran out (the list is unchanged).
    bool add(std::string_view name, std::string_view note, int32_t position, int32_t id = -1);
    int indexOf(int32_t id) const;  // first entry with that id, or -1
    void remove(int index);         // closes the gap; out-of-range indices are ignored
    void clear();

    enum class Field { Name, Note };
    // Replaces one text of an entry. nullopt leaves the text empty and returns false.
    bool setCueText(int index, Field field, std::optional<std::string_view> text);

    int count() const { return static_cast<int>(items_.size()); }
    int capacity() const { return capacity_; }
    bool empty() const { return items_.empty(); }
    const CuePoint& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
    CuePoint& operator[](int index) { return items_[static_cast<std::size_t>(index)]; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<CuePoint> items_;
    int capacity_ = 0;
};

}  // namespace sonorell
