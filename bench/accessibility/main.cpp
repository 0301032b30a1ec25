// The watcher reads the attached dialog's frame about 120 times a second; this measures one read
// through our element access beside libatspi's own extents call, alternating blocks of each.
#include "other_dialogs/open_dialog.h"
#include "platform/accessibility/live_accessibility.h"
#include "tests/other_dialogs/live/live_desktop.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int reads = 2000;
constexpr int block = 100;
constexpr double periodMs = 8.333333;

struct Figures {
    double meanMs = 0;
    double p99Ms = 0;
};

Figures figures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    Figures result;
    result.meanMs = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    result.p99Ms = times[std::min(times.size() - 1, std::size_t(double(times.size()) * 0.99))];
    return result;
}

AtspiAccessible* rawDialog(pid_t pid) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < apps && !found; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app) continue;
        if (pid_t(atspi_accessible_get_process_id(app, nullptr)) == pid) {
            const gint windows = atspi_accessible_get_child_count(app, nullptr);
            for (gint w = 0; w < windows && !found; ++w) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
                gchar* role = window ? atspi_accessible_get_role_name(window, nullptr) : nullptr;
                if (role && std::string(role) == "file chooser") {
                    found = window;
                } else if (window) {
                    g_object_unref(window);
                }
                g_free(role);
            }
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

}  // namespace

int main() {
    vandrel::testing::LiveDesktop desktop;
    if (!desktop.ready()) {
        std::fprintf(stderr, "accessibility_bench: %s\n", desktop.error().c_str());
        return 1;
    }
    const std::filesystem::path photos = desktop.home() / "photos";
    std::filesystem::create_directories(photos);
    std::ofstream(photos / "a.jpg") << "x";
    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + photos.string() + "/"});

    vandrel::LiveAccessibility live;
    live.requestPermission();
    std::optional<vandrel::AXElement> dialog;
    for (int attempt = 0; attempt < 200 && !dialog; ++attempt) {
        if (live.availability() == vandrel::AccessibilityReason::available) {
            if (std::optional<vandrel::AXElement> app = live.application(zenity->child.pid())) {
                for (const vandrel::AXElement& window : app->children()) {
                    if (vandrel::OpenDialog::isOpenDialog(window)) dialog = window;
                }
            }
        }
        if (!dialog) std::this_thread::sleep_for(50ms);
    }
    if (!dialog) {
        std::fprintf(stderr, "accessibility_bench: zenity's dialog did not appear\n");
        return 1;
    }

    if (atspi_init() < 0) return 1;
    AtspiAccessible* raw = rawDialog(zenity->child.pid());
    AtspiComponent* component = raw ? atspi_accessible_get_component_iface(raw) : nullptr;
    if (!component) {
        std::fprintf(stderr, "accessibility_bench: libatspi does not see the dialog\n");
        return 1;
    }

    std::vector<double> ours;
    std::vector<double> theirs;
    int failures = 0;
    for (int done = 0; done < reads; done += block) {
        for (int i = 0; i < block; ++i) {
            const auto start = Clock::now();
            if (!dialog->readFrame()) ++failures;
            ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        for (int i = 0; i < block; ++i) {
            const auto start = Clock::now();
            AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
            theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!rect) ++failures;
            g_free(rect);
        }
    }
    g_object_unref(component);
    g_object_unref(raw);

    const Figures a = figures(ours);
    const Figures b = figures(theirs);
    std::printf("dialog frame read, %d reads each, %d failed\n", reads, failures);
    std::printf("  AXElement::readFrame          mean %.3f ms  p99 %.3f ms  (%.1f%% of the %.2f ms period)\n", a.meanMs,
                a.p99Ms, 100 * a.meanMs / periodMs, periodMs);
    std::printf("  atspi_component_get_extents   mean %.3f ms  p99 %.3f ms  (%.1f%% of the period)\n", b.meanMs,
                b.p99Ms, 100 * b.meanMs / periodMs);
    std::printf("  ratio ours/libatspi           mean %.2f  p99 %.2f\n", a.meanMs / b.meanMs, a.p99Ms / b.p99Ms);
    return failures == 0 ? 0 : 1;
}
