#pragma once

#include <optional>
#include <string>

#include "app/onboarding/practice_dialog_controller.h"

namespace vandrel::testing {

// A practice sample of a hundred fixed bytes, ready at once.
class StringSample final : public SampleSource {
public:
    std::optional<std::string> bytes() const override { return std::string(100, 's'); }
};

}  // namespace vandrel::testing
