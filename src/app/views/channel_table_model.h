#pragma once

#include "app/views/system_table_model.h"

namespace tl7r::app {

// The channel table: today's measurements of the selected channel, oldest first.
class ChannelTableModel : public GridTableModel {
    Q_OBJECT

public:
    ChannelTableModel(LiveMeasurements& live, QObject* parent)
        : GridTableModel(live.channelTable(), parent) {}
};

} // namespace tl7r::app
