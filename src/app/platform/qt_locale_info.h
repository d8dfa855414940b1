#pragma once

#include "core/platform/locale_info.h"

namespace tl7r::app {

class QtLocaleInfo final : public LocaleInfo {
public:
    // The number fields take one byte of text, so a separator outside ASCII
    // (the Arabic one, say) falls back to '.'.
    char decimalSeparator() const override;
};

} // namespace tl7r::app
