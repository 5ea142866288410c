/*
 * Keeps cue points in a vector in insertion order, with a separate slot count that add grows in
 * steps of kGrowth; ids are found by linear search, and add calls indexOf upward from 0 to pick
 * the lowest free id.
 */
#include "core/cue_list.h"

#include <algorithm>
#include <new>

namespace sonorell {

bool CueList::add(std::string_view name, std::string_view note, int32_t position, int32_t id)
{
    // A full list is refused before anything changes.
    if (count() >= kMaxCues) return false;
    try {
        // The slot count grows five at a time; the vector below grows as it likes.
        if (count() == capacity_) capacity_ += kGrowth;
        CuePoint cue;
        cue.position = position;
        cue.name.assign(name);
        cue.note.assign(note);
        // Example: ids 0, 1 and 3 in use give 2.
        if (id == -1) {
            id = 0;
            // Fewer than 50001 cues can exist, so a free id is always found.
            while (id <= kHighestAssignedId && indexOf(id) >= 0) ++id;
        }
        cue.id = id;
        items_.push_back(std::move(cue));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int CueList::indexOf(int32_t id) const
{
    auto it = std::find_if(items_.begin(), items_.end(),
                           [id](const CuePoint& c) { return c.id == id; });
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void CueList::remove(int index)
{
    if (index < 0 || index >= count()) return;
    // Later entries move down one index, so indices kept from before now point one entry further
    // on.
    items_.erase(items_.begin() + index);
}

void CueList::clear()
{
    items_.clear();
}

bool CueList::setCueText(int index, Field field, std::optional<std::string_view> text)
{
    if (index < 0 || index >= count()) return false;
    std::string& target = field == Field::Name ? items_[static_cast<std::size_t>(index)].name
                                               : items_[static_cast<std::size_t>(index)].note;
    // Cleared first, so a nullopt or a failed assignment leaves the text empty.
    target.clear();
    if (!text) return false;
    try {
        target.assign(*text);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace sonorell
