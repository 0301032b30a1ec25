#pragma once

// The Compress screen's size-limit field as a model: the batch's limit in a unit, and what a typed
// number, a chosen unit or a common limit make of it; testable without a display.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/async/subscription.h"
#include "tools/tool_batch.h"

namespace vandrel {

// The size-limit field of a Compress batch. The limit lives in the batch; the
// field adds the unit it is shown in, taken from the limit when the field
// comes on screen (the batch fits files under a limit) and kept while it stays,
// so that 5000 typed in KB reads 5000 KB and not 5 MB.
class SizeLimitField {
public:
    explicit SizeLimitField(ToolBatch& batch);

    // The batch fits files under a limit, so the field is on screen.
    bool isShown() const;
    SizeLimitInput::Unit unit() const;
    // The limit in the unit (1.5 for 1500000 bytes in megabytes).
    double value() const;
    // The decimals that show the limit in force whole in the unit (0.0001 MB, never 0).
    int decimals() const;
    // "Type a size bigger than zero." while the field shows a limit below one byte.
    std::optional<std::string> problem() const;

    // A typed number in the unit; none (unreadable text) or a number whose
    // bytes do not fit changes nothing.
    void type(std::optional<double> value);
    // The shown number stays and the limit follows it: 500 KB becomes 500 MB.
    void chooseUnit(SizeLimitInput::Unit unit);
    // One of the common limits, shown in its own unit.
    void chooseLimit(std::int64_t bytes);

private:
    SizeLimitInput input() const;
    void setLimit(std::int64_t bytes);
    void jobChanged();

    ToolBatch& batch_;
    std::optional<SizeLimitInput::Unit> unit_;  // while the field is on screen
    Subscription observer_;
};

}  // namespace vandrel
