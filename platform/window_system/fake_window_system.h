#pragma once

// A window system in memory for tests: it records what was asked of it and
// answers with what the test set.

#include <optional>
#include <utility>
#include <vector>

#include "platform/window_system/window_system.h"

namespace vandrel {

class FakeWindowSystem final : public WindowSystem {
public:
    struct SkipsTaskbar {
        NativeWindow window = 0;
        bool skips = false;
        bool isMapped = false;
        bool operator==(const SkipsTaskbar&) const = default;
    };
    struct Activation {
        NativeWindow window = 0;
        ActivationRequest request;
        bool operator==(const Activation&) const = default;
    };

    bool available = true;
    bool compositor = false;
    std::optional<NativeWindow> active;
    std::vector<NativeWindow> floating;
    std::vector<SkipsTaskbar> skipsTaskbar;
    std::vector<Activation> activations;

    bool isAvailable() const override { return available; }
    bool hasCompositor() const override { return available && compositor; }
    void setFloating(NativeWindow window) override {
        if (available) floating.push_back(window);
    }
    void setSkipsTaskbar(NativeWindow window, bool skips, bool isMapped) override {
        if (available) skipsTaskbar.push_back({window, skips, isMapped});
    }
    std::optional<NativeWindow> activeWindow() const override { return available ? active : std::nullopt; }
    void activate(NativeWindow window, ActivationRequest request) override {
        if (!available) return;
        activations.push_back({window, request});
        active = window;
    }
    Subscription watchSystemTray(std::function<void(bool)> onChange) override {
        if (!available) return {};
        trayWatcher = std::move(onChange);
        return Subscription([this] { trayWatcher = nullptr; });
    }

    // Who watches the tray now; the test calls it as a tray comes or goes.
    std::function<void(bool)> trayWatcher;
};

}  // namespace vandrel
