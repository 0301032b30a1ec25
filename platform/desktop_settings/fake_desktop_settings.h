#pragma once

// Desktop settings in memory for tests: the test sets a value and the change is told at once.

#include <utility>

#include "platform/desktop_settings/desktop_settings.h"

namespace vandrel {

class FakeDesktopSettings final : public DesktopSettings {
public:
    bool reduceMotion() const override { return reduceMotion_; }
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

    void setReduceMotion(bool on) {
        reduceMotion_ = on;
        if (onChange_) onChange_();
    }

private:
    bool reduceMotion_ = false;
    std::function<void()> onChange_;
};

}  // namespace vandrel
