#include "engine/crop/largestrectangle.h"

#include <QImage>
#include <QtAlgorithms>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Engine {

namespace {

using Word = quint64;
constexpr int wordBits = 64;

// Bits in the mask's own order: the leftmost column is a word's most significant bit, so the
// set bits come out left to right by counting leading zeros.
constexpr Word bitOf(int x)
{
    return Word(1) << (wordBits - 1 - x % wordBits);
}

// Row y of a Format_Mono mask as whole words; the bits past the mask's width are cleared.
void loadRow(const QImage &mask, int y, std::vector<Word> &row)
{
    const uchar *line = mask.constScanLine(y);
    const int lineBytes = mask.bytesPerLine();
    const int width = mask.width();
    const int words = int(row.size());
    for (int w = 0; w < words; ++w) {
        const int offset = w * int(sizeof(Word));
        if (lineBytes - offset >= int(sizeof(Word))) {
            row[size_t(w)] = qFromBigEndian<Word>(line + offset);
        } else {
            uchar tail[sizeof(Word)] = {};
            std::memcpy(tail, line + offset, size_t(lineBytes - offset));
            row[size_t(w)] = qFromBigEndian<Word>(tail);
        }
    }
    const int used = width % wordBits;
    if (used)
        row.back() &= ~Word(0) << (wordBits - used);
}

struct Candidate
{
    std::int64_t area = 0;
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;

    // The tie rule: larger area, then topmost, then leftmost, then widest.
    bool beats(const Candidate &other) const
    {
        if (area != other.area)
            return area > other.area;
        if (top != other.top)
            return top < other.top;
        if (left != other.left)
            return left < other.left;
        return width > other.width;
    }
};

// The row histogram is kept run-length encoded. runTop[x] is the row where column x's
// current unbroken run of covered pixels began (-1: column x is empty in this row), so its
// height is y - runTop[x] + 1. Neighbouring columns with the same runTop form one segment of
// equal height; a bit set in `starts` marks the first column of each segment. From one row
// to the next only the columns whose pixel changed get a new runTop, and the stack then walks
// the segments instead of every column: a panorama's mask, a few large shapes with smooth
// borders, has few segments per row however wide it is.
class CoverageScan
{
public:
    explicit CoverageScan(int width)
        : width(width)
        , rowWords((width + wordBits - 1) / wordBits)
        , previous(size_t(rowWords), 0)
        , current(size_t(rowWords), 0)
        , runTop(size_t(width) + 1, -1)
        , starts(size_t(width / wordBits + 1), 0)
        , barHeight(size_t(width) + 1)
        , barStart(size_t(width) + 1)
    {
        starts[0] |= bitOf(0);
        starts[size_t(width / wordBits)] |= bitOf(width);
    }

    void addRow(const QImage &mask, int y)
    {
        loadRow(mask, y, current);
        updateRuns(y);
        previous.swap(current);
        closeBars(y);
    }

    const Candidate &best() const { return best_; }

private:
    void markStart(int x)
    {
        if (x == 0 || x == width)
            return; // always segment starts
        Word &word = starts[size_t(x / wordBits)];
        if (runTop[size_t(x)] != runTop[size_t(x - 1)])
            word |= bitOf(x);
        else
            word &= ~bitOf(x);
    }

    // Columns whose pixel differs from the row above start a run here or end theirs; left to
    // right, so each column's left neighbour is final when it is compared.
    void updateRuns(int y)
    {
        for (int w = 0; w < rowWords; ++w) {
            Word changed = current[size_t(w)] ^ previous[size_t(w)];
            while (changed) {
                const int bit = int(qCountLeadingZeroBits(changed));
                changed &= ~(Word(1) << (wordBits - 1 - bit));
                const int x = w * wordBits + bit;
                runTop[size_t(x)] = (current[size_t(w)] & bitOf(x)) ? y : -1;
                markStart(x);
                markStart(x + 1);
            }
        }
    }

    // Walks the row's segments: every bar taller than a segment ends just before it.
    void closeBars(int y)
    {
        int open = 0;
        for (int w = 0; w < int(starts.size()); ++w) {
            Word segments = starts[size_t(w)];
            while (segments) {
                const int bit = int(qCountLeadingZeroBits(segments));
                segments &= ~(Word(1) << (wordBits - 1 - bit));
                const int x = w * wordBits + bit;
                const int top = runTop[size_t(x)];
                const int h = top < 0 ? 0 : y - top + 1;
                int start = x;
                while (open > 0 && barHeight[size_t(open - 1)] > h) {
                    --open;
                    start = barStart[size_t(open)];
                    consider(y, x, start, barHeight[size_t(open)]);
                }
                if (h > 0 && (open == 0 || barHeight[size_t(open - 1)] < h)) {
                    barHeight[size_t(open)] = h;
                    barStart[size_t(open)] = start;
                    ++open;
                }
            }
        }
    }

    // A bar ended before column x, as wide as it reaches back to start: a rectangle that cannot
    // grow sideways or upwards.
    void consider(int y, int x, int start, int barH)
    {
        Candidate c;
        c.width = x - start;
        c.height = barH;
        c.area = std::int64_t(c.width) * barH;
        if (c.area >= best_.area) {
            c.top = y - barH + 1;
            c.left = start;
            if (c.beats(best_))
                best_ = c;
        }
    }

    const int width;
    const int rowWords;
    std::vector<Word> previous;
    std::vector<Word> current;
    // One column more than the mask, always empty: it closes every open bar at the row's end.
    std::vector<int> runTop;
    std::vector<Word> starts;
    // The open bars: increasing heights, each with the leftmost column it reaches back to.
    std::vector<int> barHeight;
    std::vector<int> barStart;
    Candidate best_;
};

} // namespace

QRect largestCoveredRectangle(const QImage &mask)
{
    if (mask.isNull() || mask.format() != QImage::Format_Mono)
        return QRect();
    CoverageScan scan(mask.width());
    for (int y = 0; y < mask.height(); ++y)
        scan.addRow(mask, y);
    const Candidate &best = scan.best();
    if (best.area == 0)
        return QRect();
    return QRect(best.left, best.top, best.width, best.height);
}

} // namespace Engine
