// A rectangle's cover: what is left of it after each window above is taken away.
#include "desktop/coverage.h"

#include <algorithm>

namespace {

// More uncovered pieces than this and the answer is "visible": following them would cost more
// than a refresh that might not have been needed.
constexpr size_t MAX_PIECES = 4096;

bool Empty(const ScreenRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The parts of piece outside cut: up to four rectangles, bands above and below, then the parts
// left and right of cut between them.
void Subtract(const ScreenRect& piece, const ScreenRect& cut, std::vector<ScreenRect>* out) {
    const ScreenRect overlap = {std::max(piece.left, cut.left), std::max(piece.top, cut.top),
                                std::min(piece.right, cut.right), std::min(piece.bottom, cut.bottom)};
    if (Empty(overlap)) {
        out->push_back(piece);
        return;
    }
    const ScreenRect parts[] = {
        {piece.left, piece.top, piece.right, overlap.top},
        {piece.left, overlap.bottom, piece.right, piece.bottom},
        {piece.left, overlap.top, overlap.left, overlap.bottom},
        {overlap.right, overlap.top, piece.right, overlap.bottom},
    };
    for (const ScreenRect& part : parts)
        if (!Empty(part)) out->push_back(part);
}

}  // namespace

bool FullyCovered(const ScreenRect& target, const std::vector<ScreenRect>& above) {
    std::vector<ScreenRect> uncovered;
    if (!Empty(target)) uncovered.push_back(target);
    for (const ScreenRect& cover : above) {
        std::vector<ScreenRect> left;
        for (const ScreenRect& piece : uncovered) Subtract(piece, cover, &left);
        if (left.size() > MAX_PIECES) return false;
        uncovered.swap(left);
        if (uncovered.empty()) return true;
    }
    return uncovered.empty();
}
