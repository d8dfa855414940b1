#pragma once

#include "core/foundation/menu_model.h"

namespace tl7r {

// The menu tree of the main window with its state at start.
MenuModel BuildMainMenu();

} // namespace tl7r
