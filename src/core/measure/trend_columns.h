#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tl7r {

struct TrendPoint {
    double x = 0;
    double y = 0;
};

// One curve of the trend reduced to the pixel columns of the plot: per column its lowest and
// highest point, in the order they came, so the line looks the same as the whole series
// while it is drawn from at most two points a column. A point is taken in constant time
// whatever the length of the series; a point left or right of the range goes into one
// column on that side, so the line runs on out of sight.
class TrendColumns {
public:
    // Starts again, empty, for x from..to over the given number of columns.
    void reset(double from, double to, int columns) {
        from_ = from;
        columns_ = std::max(columns, 1);
        width_ = std::max(to - from, 1e-9) / columns_;
        buckets_.assign(static_cast<std::size_t>(columns_) + 2, Bucket{});
        points_ = 0;
    }

    // Points come in the order of x. True when the points given change: a point inside the
    // lowest and highest of its column so far changes nothing that is drawn.
    bool add(TrendPoint point) {
        const double column =
            std::clamp(std::floor((point.x - from_) / width_), -1.0, double(columns_));
        Bucket& bucket = buckets_.at(static_cast<std::size_t>(column + 1));
        if (!bucket.used) {
            bucket = Bucket{true, point, point};
            ++points_;
            return true;
        }
        if (point.y < bucket.low.y || point.y > bucket.high.y) {
            if (sameAsHigh(bucket)) {
                ++points_; // one point becomes two
            }
            (point.y < bucket.low.y ? bucket.low : bucket.high) = point;
            return true;
        }
        return false;
    }

    // How many points forEachPoint gives.
    std::size_t pointCount() const { return points_; }

    template <class Visit> void forEachPoint(Visit visit) const {
        for (const Bucket& bucket : buckets_) {
            if (!bucket.used) {
                continue;
            }
            const bool lowFirst = bucket.low.x <= bucket.high.x;
            visit(lowFirst ? bucket.low : bucket.high);
            if (!sameAsHigh(bucket)) {
                visit(lowFirst ? bucket.high : bucket.low);
            }
        }
    }

    std::vector<TrendPoint> points() const {
        std::vector<TrendPoint> result;
        result.reserve(points_);
        forEachPoint([&](const TrendPoint& point) { result.push_back(point); });
        return result;
    }

private:
    struct Bucket {
        bool used = false;
        TrendPoint low;
        TrendPoint high;
    };

    static bool sameAsHigh(const Bucket& bucket) {
        return bucket.low.x == bucket.high.x && bucket.low.y == bucket.high.y;
    }

    double from_ = 0;
    double width_ = 1;
    int columns_ = 1;
    std::vector<Bucket> buckets_;
    std::size_t points_ = 0;
};

} // namespace tl7r
