// Where the window system does not tell of the attached dialog's moves, the watcher reads its
// frame about 120 times a second; this measures one read
// through our element access beside libatspi's own extents call, alternating blocks of each. It
// then selects every file of a folder of 62 and measures the selection check the watcher makes
// every 0.15 s beside the least libatspi needs to name the same rows.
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
constexpr int selectedFiles = 62;
constexpr int checks = 40;
constexpr int checkBlock = 5;
constexpr double checkPeriodMs = 150;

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

// The table below `root` with `rows` selected rows, breadth first.
AtspiTable* rawSelectingTable(AtspiAccessible* root, gint rows) {
    std::vector<AtspiAccessible*> level{static_cast<AtspiAccessible*>(g_object_ref(root))};
    AtspiTable* found = nullptr;
    for (int depth = 0; depth < 12 && !level.empty(); ++depth) {
        std::vector<AtspiAccessible*> next;
        for (AtspiAccessible* element : level) {
            gchar* role = found ? nullptr : atspi_accessible_get_role_name(element, nullptr);
            const bool isTable = role && (std::string(role) == "table" || std::string(role) == "tree table");
            AtspiTable* table = isTable ? atspi_accessible_get_table_iface(element) : nullptr;
            if (table && atspi_table_get_n_selected_rows(table, nullptr) == rows) {
                found = table;
            } else if (table) {
                g_object_unref(table);
            }
            const gint count = found || isTable ? 0 : atspi_accessible_get_child_count(element, nullptr);
            for (gint i = 0; i < count && i < 200; ++i) {
                if (AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, nullptr))
                    next.push_back(child);
            }
            g_object_unref(element);
            g_free(role);
        }
        level = std::move(next);
    }
    for (AtspiAccessible* element : level) g_object_unref(element);
    return found;
}

// Whether the cell or one of its parts (GTK's name cell holds an icon and a text) has a name.
bool rawNamed(AtspiAccessible* cell) {
    gchar* name = atspi_accessible_get_name(cell, nullptr);
    bool named = name && *name;
    g_free(name);
    const gint parts = named ? 0 : atspi_accessible_get_child_count(cell, nullptr);
    for (gint i = 0; i < parts && !named; ++i) {
        AtspiAccessible* part = atspi_accessible_get_child_at_index(cell, i, nullptr);
        if (!part) continue;
        named = rawNamed(part);
        g_object_unref(part);
    }
    return named;
}

// The names of the selected rows' first cells, read through the table.
std::size_t rawSelectedNames(AtspiTable* table) {
    std::size_t named = 0;
    GArray* rows = atspi_table_get_selected_rows(table, nullptr);
    for (guint i = 0; rows && i < rows->len; ++i) {
        AtspiAccessible* cell = atspi_table_get_accessible_at(table, g_array_index(rows, gint, i), 0, nullptr);
        if (cell && rawNamed(cell)) ++named;
        if (cell) g_object_unref(cell);
    }
    if (rows) g_array_free(rows, TRUE);
    return named;
}

struct Timings {
    std::vector<double> ours;
    std::vector<double> theirs;
    int failures = 0;
};

// `count` of each read in alternating blocks; a read answers false when it failed.
template <class Ours, class Theirs>
Timings alternate(int count, int blockSize, Ours ours, Theirs theirs) {
    Timings timings;
    auto timed = [&timings](auto& read, std::vector<double>& times) {
        const auto start = Clock::now();
        if (!read()) ++timings.failures;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    for (int done = 0; done < count; done += blockSize) {
        for (int i = 0; i < blockSize; ++i) timed(ours, timings.ours);
        for (int i = 0; i < blockSize; ++i) timed(theirs, timings.theirs);
    }
    return timings;
}

void printFigures(const char* label, const Figures& figures, double period) {
    std::printf("  %-29s mean %.3f ms  p99 %.3f ms  (%.1f%% of the %.2f ms period)\n", label, figures.meanMs,
                figures.p99Ms, 100 * figures.meanMs / period, period);
}

void printTimings(const Timings& timings, const char* ourLabel, const char* theirLabel, double period) {
    const Figures a = figures(timings.ours);
    const Figures b = figures(timings.theirs);
    printFigures(ourLabel, a, period);
    printFigures(theirLabel, b, period);
    std::printf("  ratio ours/libatspi           mean %.2f  p99 %.2f\n", a.meanMs / b.meanMs, a.p99Ms / b.p99Ms);
}

// Selects every file and compares our whole selection check with libatspi naming the selected rows.
int measureSelection(vandrel::testing::LiveDesktop& desktop, const vandrel::AXElement& dialog, AtspiAccessible* raw) {
    auto selectAll = desktop.run({"/usr/bin/xdotool", "key", "ctrl+a"});
    selectAll->child.wait(5s);
    const std::vector<vandrel::AXElement> lists = vandrel::OpenDialog::fileLists(dialog);
    const vandrel::OpenDialog::Places places{desktop.home(), desktop.home() / "Pictures"};
    vandrel::DialogSelection selection = vandrel::DialogSelection::none();
    for (int attempt = 0; attempt < 200; ++attempt) {
        selection = vandrel::OpenDialog::dialogSelection(dialog, lists, places);
        if (selection.files.size() == std::size_t(selectedFiles)) break;
        std::this_thread::sleep_for(50ms);
    }
    AtspiTable* table = rawSelectingTable(raw, selectedFiles);
    if (selection.files.size() != std::size_t(selectedFiles) || !table) {
        std::fprintf(stderr, "accessibility_bench: the dialog did not select the %d files (%zu read)\n", selectedFiles,
                     selection.files.size());
        return 1;
    }
    // Every read goes to the program, as ours do: libatspi would otherwise answer names from its cache.
    if (AtspiAccessible* application = atspi_accessible_get_application(ATSPI_ACCESSIBLE(table), nullptr)) {
        atspi_accessible_set_cache_mask(application, ATSPI_CACHE_NONE);
        g_object_unref(application);
    }

    const Timings timings = alternate(
        checks, checkBlock,
        [&] {
            const vandrel::DialogSelection read = vandrel::OpenDialog::dialogSelection(dialog, lists, places);
            if (read != selection)
                std::fprintf(stderr, "accessibility_bench: a check read %s\n", vandrel::describe(read).c_str());
            return read == selection;
        },
        [&] {
            const std::size_t named = rawSelectedNames(table);
            if (named != std::size_t(selectedFiles))
                std::fprintf(stderr, "accessibility_bench: libatspi named %zu rows\n", named);
            return named == std::size_t(selectedFiles);
        });
    g_object_unref(table);

    std::printf("selection check with %d selected files, %d checks each, %d failed\n", selectedFiles, checks,
                timings.failures);
    printTimings(timings, "OpenDialog::dialogSelection", "libatspi selected rows' names", checkPeriodMs);
    return timings.failures == 0 ? 0 : 1;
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
    for (int i = 0; i < selectedFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo-%02d.jpg", i);
        std::ofstream(photos / name) << "x";
    }
    auto zenity = desktop.run(
        {"/usr/bin/zenity", "--file-selection", "--multiple", "--filename=" + photos.string() + "/"});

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

    const Timings timings = alternate(
        reads, block, [&] { return dialog->readFrame().has_value(); },
        [&] {
            AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
            const bool read = rect != nullptr;
            g_free(rect);
            return read;
        });
    g_object_unref(component);

    std::printf("dialog frame read, %d reads each, %d failed\n", reads, timings.failures);
    printTimings(timings, "AXElement::readFrame", "atspi_component_get_extents", periodMs);
    const int selectionResult = measureSelection(desktop, *dialog, raw);
    g_object_unref(raw);
    return timings.failures == 0 && selectionResult == 0 ? 0 : 1;
}
