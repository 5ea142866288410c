/*
 * Rectangle arithmetic for placing windows, on inclusive rectangles whose pixel counts add one to
 * width() and height(). fitInside applies fitSpan to each axis in turn. screenShowing ranks
 * screens by overlap. largestFreeRect tries every rectangle bounded by the area's edges and the
 * taken rectangles' edges, ranks them with pixels and rejects any that overlap a taken one. No
 * state is kept between calls.
 */
#include "view/window_placement.h"

#include <algorithm>
#include <vector>

namespace sonorell::view {

namespace {

// Places a length inside [lo, hi]: shrunk to fit, then moved in.
void fitSpan(int& first, int& last, int lo, int hi)
{
    // length is last − first, one less than the span's pixel count, capped at hi − lo; e.g. first
    // −10, last 90 in [0, 50] gives length 50, first 0, last 50.
    const int length = std::min(last - first, hi - lo);
    if (first < lo) first = lo;
    // Tested after the move to lo, so a span reaching past hi is pulled back with its length kept.
    if (first + length > hi) first = hi - length;
    last = first + length;
}

long long pixels(const Rect& r) { return (static_cast<long long>(r.width()) + 1) * (static_cast<long long>(r.height()) + 1); }

}  // namespace

Rect fitInside(const Rect& window, const Rect& area)
{
    Rect r = window;
    fitSpan(r.left, r.right, area.left, area.right);
    fitSpan(r.top, r.bottom, area.top, area.bottom);
    return r;
}

long long overlap(const Rect& a, const Rect& b)
{
    // Worked in long long so that subtracting coordinates of opposite sign cannot overflow int.
    const long long w = static_cast<long long>(std::min(a.right, b.right)) - std::max(a.left, b.left) + 1;
    const long long h = static_cast<long long>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top) + 1;
    return w > 0 && h > 0 ? w * h : 0;
}

Rect screenShowing(const Rect& window, std::span<const Rect> screens, const Rect& fallback)
{
    Rect best = fallback;
    long long most = 0;
    for (const Rect& screen : screens) {
        const long long shown = overlap(window, screen);
        // Strictly greater, so of equal overlaps the first screen listed wins, and a window that
        // no screen shows keeps the fallback.
        if (shown > most) {
            most = shown;
            best = screen;
        }
    }
    return best;
}

std::optional<Rect> largestFreeRect(const Rect& area, std::span<const Rect> taken, int minWidth, int minHeight)
{
    // Every free rectangle of greatest size has each edge on the area's edge or on an edge
    // of a taken rectangle: try all such edges (a handful of windows, so a plain search).
    std::vector<int> xs{area.left, area.right + 1};
    std::vector<int> ys{area.top, area.bottom + 1};
    for (const Rect& t : taken) {
        for (int x : {t.left, t.right + 1})
            if (x > area.left && x <= area.right) xs.push_back(x);
        for (int y : {t.top, t.bottom + 1})
            if (y > area.top && y <= area.bottom) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::optional<Rect> best;
    for (std::size_t l = 0; l < xs.size(); ++l)
        for (std::size_t r = l + 1; r < xs.size(); ++r)
            for (std::size_t t = 0; t < ys.size(); ++t)
                for (std::size_t b = t + 1; b < ys.size(); ++b) {
                    // Edges in xs and ys are one past the last pixel, hence the − 1 for right and
                    // bottom.
                    const Rect candidate{xs[l], ys[t], xs[r] - 1, ys[b] - 1};
                    if (candidate.width() + 1 < minWidth || candidate.height() + 1 < minHeight) continue;
                    // The size test runs before the costlier overlap test; of equal sizes the
                    // first one found is kept.
                    if (best && pixels(candidate) <= pixels(*best)) continue;
                    const bool free = std::none_of(taken.begin(), taken.end(),
                                                   [&](const Rect& t2) { return overlap(candidate, t2) > 0; });
                    if (free) best = candidate;
                }
    return best;
}

}  // namespace sonorell::view
