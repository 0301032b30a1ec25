#pragma once

// A window system in memory for tests: it records what was asked of it and
// answers with what the test set.

#include <map>
#include <optional>
#include <string>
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
    bool honoursActivation = true;  // false: the window manager leaves the active window as it is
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
        if (honoursActivation) active = window;
    }
    Subscription watchSystemTray(std::function<void(bool)> onChange) override {
        if (!available) return {};
        trayWatcher = std::move(onChange);
        return Subscription([this] { trayWatcher = nullptr; });
    }

    Subscription grabKey(const std::string& key, std::function<void(std::uint32_t)> onPress) override {
        if (!available || heldElsewhere == key) return {};
        grabs[key] = std::move(onPress);
        return Subscription([this, key] { grabs.erase(key); });
    }
    // Presses a key as the X server would deliver it to a grab; false when nobody holds it.
    bool press(const std::string& key, std::uint32_t timestamp = 1) {
        auto grab = grabs.find(key);
        if (grab == grabs.end()) return false;
        grab->second(timestamp);
        return true;
    }

    // Who watches the tray now; the test calls it as a tray comes or goes.
    std::function<void(bool)> trayWatcher;
    // The keys grabbed now, and one another program holds.
    std::map<std::string, std::function<void(std::uint32_t)>> grabs;
    std::string heldElsewhere;
};

}  // namespace vandrel
