#pragma once
// The arithmetic under the pictures, pure and header-only (no Qt), so that the curves window's
// plain document and the drawing module share it and it is tested on its own:
//   - Extent and rangeOf: the range an axis is given to hold its data with a little room;
//   - Decimated: a growing series kept in a bounded number of points, each bucket of samples
//     as its lowest and highest point, so a line through them keeps the series' envelope;
//   - decimateEvenly: a fixed series thinned to about a number of points the same way.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace plot {

struct Extent {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    bool empty() const { return lo > hi; }
};

struct Range {
    double lower = 0;
    double upper = 1;
    bool operator==(const Range&) const = default;
};

// A range holding the whole extent with 4 % of room each side; quantities that start from rest
// (torque, power, efficiency, speed) keep zero on the axis and no room beyond it. An empty extent
// gives 0 to 1; a single value a range of 5 % of it (at least 1) each side.
inline Range rangeOf(const Extent& e, bool withZero) {
    if (e.empty())
        return {0, 1};
    double lo = e.lo;
    double hi = e.hi;
    if (withZero) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    double room = (hi - lo) * 0.04;
    if (room == 0)
        room = std::max(std::abs(hi) * 0.05, 1.0);
    return {withZero && lo == 0 ? 0 : lo - room, withZero && hi == 0 && lo < 0 ? 0 : hi + room};
}

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// A series that grows at its end, kept in at most about `capacity` points whatever its length.
// Until it holds `capacity` points every point is kept as given. Then the points go into buckets
// of a number of consecutive input points (4, 8, 16...: doubled, pairs of buckets merged,
// whenever the points would exceed the capacity) and each bucket is kept as its lowest and its
// highest point, in their order. The last, unfinished bucket is kept the same way as it fills.
// Non-finite values (a gap) count as points with no height: a bucket of gaps alone keeps one.
class Decimated {
public:
    explicit Decimated(std::size_t capacity = 4096)
        : m_capacity(std::max<std::size_t>(capacity, 8)) {}

    void clear() {
        m_done.clear();
        m_bucket = 1;
        m_open = Open{};
        m_added = 0;
    }

    void add(double x, double y) {
        ++m_added;
        if (m_bucket == 1) {
            m_done.push_back({x, y});
            if (m_done.size() > m_capacity)
                compact();
            return;
        }
        m_open.take({x, y});
        if (m_open.count == m_bucket) {
            m_open.put(m_done);
            m_open = Open{};
            if (m_done.size() > m_capacity)
                compact();
        }
    }

    // The kept points in the order of the input, the unfinished bucket's at the end.
    std::vector<Point> points() const {
        std::vector<Point> out = m_done;
        if (m_open.count > 0)
            m_open.put(out);
        return out;
    }
    std::size_t added() const { return m_added; }
    std::size_t bucket() const { return m_bucket; }

private:
    struct Open {
        std::size_t count = 0;
        Point low{}, high{};
        std::size_t lowAt = 0, highAt = 0; // order within the bucket
        void take(Point p) {
            const bool finite = std::isfinite(p.y);
            if (count == 0 || (finite && (!std::isfinite(low.y) || p.y < low.y))) {
                low = p;
                lowAt = count;
            }
            if (count == 0 || (finite && (!std::isfinite(high.y) || p.y > high.y))) {
                high = p;
                highAt = count;
            }
            ++count;
        }
        // Always two points a bucket (the same one twice when it is both), so that buckets keep
        // their places: pairs of them are merged by fours of points.
        void put(std::vector<Point>& out) const {
            if (lowAt <= highAt) {
                out.push_back(low);
                out.push_back(high);
            } else {
                out.push_back(high);
                out.push_back(low);
            }
        }
    };

    void compact() {
        // From single points to buckets of four; later two buckets of two points into one.
        const std::size_t group = 4;
        std::vector<Point> merged;
        merged.reserve(m_done.size() / 2 + 2);
        std::size_t i = 0;
        for (; i + group <= m_done.size(); i += group) {
            Open o;
            for (std::size_t k = 0; k < group; ++k)
                o.take(m_done[i + k]);
            o.put(merged);
        }
        // What is left of a group starts the unfinished bucket.
        Open rest;
        std::size_t restCount = 0;
        for (; i < m_done.size(); ++i) {
            rest.take(m_done[i]);
            ++restCount;
        }
        const std::size_t before = m_bucket;
        m_bucket = m_bucket == 1 ? 4 : m_bucket * 2;
        // A point left over stands for `before` input points (one, or a bucket's two for half).
        if (restCount > 0) {
            rest.count = before == 1 ? restCount : restCount / 2 * before;
            m_open = mergeOpen(rest, m_open);
        }
        m_done = std::move(merged);
    }

    static Open mergeOpen(const Open& first, const Open& second) {
        if (second.count == 0)
            return first;
        Open o = first;
        const std::size_t offset = first.count;
        if (std::isfinite(second.low.y) && (!std::isfinite(o.low.y) || second.low.y < o.low.y)) {
            o.low = second.low;
            o.lowAt = offset + second.lowAt;
        }
        if (std::isfinite(second.high.y) &&
            (!std::isfinite(o.high.y) || second.high.y > o.high.y)) {
            o.high = second.high;
            o.highAt = offset + second.highAt;
        }
        o.count += second.count;
        return o;
    }

    std::size_t m_capacity;
    std::vector<Point> m_done;
    std::size_t m_bucket = 1;
    Open m_open;
    std::size_t m_added = 0;
};

// Indices of the points of a series of `n` to draw when at most about `target` are wanted:
// every index when n <= target, else, of each bucket of consecutive indices, the one of the
// lowest and the one of the highest value (first and last index kept). `value(i)` gives a
// point's height; non-finite heights are never picked over finite ones.
template <typename Value>
std::vector<std::size_t> decimateEvenly(std::size_t n, std::size_t target, Value value) {
    std::vector<std::size_t> out;
    if (n <= target || target < 4) {
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = i;
        return out;
    }
    const std::size_t buckets = target / 2;
    out.reserve(buckets * 2 + 2);
    out.push_back(0);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t begin = std::max<std::size_t>(1, b * n / buckets);
        const std::size_t end = std::min(n - 1, (b + 1) * n / buckets);
        if (begin >= end)
            continue;
        std::size_t lo = begin, hi = begin;
        for (std::size_t i = begin; i < end; ++i) {
            const double v = value(i);
            if (!std::isfinite(v))
                continue;
            const double l = value(lo), h = value(hi);
            if (!std::isfinite(l) || v < l)
                lo = i;
            if (!std::isfinite(h) || v > h)
                hi = i;
        }
        out.push_back(std::min(lo, hi));
        if (lo != hi)
            out.push_back(std::max(lo, hi));
    }
    out.push_back(n - 1);
    return out;
}

} // namespace plot
