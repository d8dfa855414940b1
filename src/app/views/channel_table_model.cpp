#include "app/views/channel_table_model.h"
