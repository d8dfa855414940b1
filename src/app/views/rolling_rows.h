#pragma once

#include <QModelIndex>

#include <algorithm>
#include <cstddef>

namespace tl7r::app {

// A model over a core list that grows at its end and lets its oldest entries go in batches.
// Row r shows entry r + droppedSeen(); followRows tells the views only what changed, so a
// long list is never rebuilt and a view keeps its place while the top rows go.
template <class Base> class RollingRows : public Base {
public:
    using Base::Base;

protected:
    int shownRows() const { return rows_; }
    std::size_t droppedSeen() const { return droppedSeen_; }

    // The list started again (cleared): the views start again too.
    void resetRows(int count, std::size_t dropped) {
        Base::beginResetModel();
        rows_ = count;
        droppedSeen_ = dropped;
        Base::endResetModel();
    }

    // Catches up with a list that now holds count entries after dropped ones went since it
    // was last cleared.
    void followRows(int count, std::size_t dropped) {
        if (dropped < droppedSeen_) {
            resetRows(count, dropped);
            return;
        }
        const auto gone = static_cast<int>(
            std::min<std::size_t>(dropped - droppedSeen_, static_cast<std::size_t>(rows_)));
        droppedSeen_ = dropped;
        if (gone > 0) {
            Base::beginRemoveRows(QModelIndex(), 0, gone - 1);
            rows_ -= gone;
            Base::endRemoveRows();
        }
        if (count < rows_) {
            resetRows(count, dropped);
        } else if (count > rows_) {
            Base::beginInsertRows(QModelIndex(), rows_, count - 1);
            rows_ = count;
            Base::endInsertRows();
        }
    }

private:
    int rows_ = 0;
    std::size_t droppedSeen_ = 0;
};

} // namespace tl7r::app
