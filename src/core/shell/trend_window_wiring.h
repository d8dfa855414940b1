#pragma once

#include "core/measure/trend_form.h"
#include "core/platform/platform.h"
#include "core/shell/main_form.h"

#include <memory>

namespace tl7r {

// The trend window on the main window's archive folder, fed with every measurement the
// tables show and opened by "Система" → "Тренд".
std::unique_ptr<TTrendForm> MakeTrendWindow(TMainForm& main, Platform& platform);

} // namespace tl7r
