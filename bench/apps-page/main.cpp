// apps_page_bench [--rounds N] [--apps N]
//
// The Apps settings page over a settings file listing 20,000 excluded apps (unless told another
// count: a damaged file, or one a hostile program wrote) beside the same page over a person's 20.
// Each round starts this program again as a child, offscreen, which reads the file through the real
// settings store, makes the page, shows it and draws it; the child's time to the drawn page, its
// whole run and its peak resident memory are taken for each side (3 rounds unless told), and the
// medians printed side by side with their ratios.
#include <QApplication>
#include <QStyleFactory>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings/app_catalogue.h"
#include "app/settings/settings_view_model.h"
#include "app/settings/views/apps_settings_view.h"
#include "app/state/accessibility_access.h"
#include "app/state/browser_status.h"
#include "app/state/preferences.h"
#include "app/state/update_controller.h"
#include "bench/common/child_run.h"
#include "bench/common/run_facts.h"
#include "platform/async/manual_executor.h"
#include "platform/settings/json_settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace vandrel;

constexpr int baselineApps = 20;

// A settings file whose "excludedApps" lists `count` apps.
void writeSettings(const fs::path& file, int count) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file);
    out << "{\n\"excludedApps\": [";
    for (int i = 0; i < count; ++i) out << (i ? ",\n" : "\n") << "\"org.example.App" << i << '"';
    out << "\n]\n}\n";
}

// The child's side: the page over the settings file in `folder`, shown and drawn. Writes the
// milliseconds it took to `folder`/page-ms; exits 1 when the page did not list every stored app.
int showPage(int argc, char** argv, const fs::path& folder, int count) {
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    const XdgFolders xdg{.dataHome = folder / "data", .dataDirs = {folder / "system"}, .configHome = folder / "config"};
    const auto started = std::chrono::steady_clock::now();

    JsonSettingsStore store(folder / "config" / "Vandrel" / "settings.json");
    Preferences preferences(store);
    ManualExecutor executor;
    AccessibilityAccess access(preferences, {});
    BrowserStatus browsers(preferences,
                           BrowserConnections{.configFolder = folder / "config",
                                              .helperPath = folder / "bin" / "vandrel-browser-helper",
                                              .extensionIDs = ExtensionIDs::allowed()},
                           DesktopApplications(xdg),
                           [](const fs::path&, const std::vector<std::string>&) { return true; });
    UpdateController updates(executor, nullptr, [] { return true; });
    AppCatalogue catalogue(xdg);
    SettingsViewModel::Ports ports;
    ports.findApp = [&catalogue](const std::string& id) { return catalogue.find(id); };
    SettingsViewModel model(executor, preferences, browsers, updates, access, ports);
    AppsSettingsView page(model, [&catalogue] { catalogue.reindex(); });
    page.resize(600, 420);
    page.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QPixmap drawn = page.grab();
    const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                                    .count();
    std::ofstream(folder / "page-ms") << milliseconds << '\n';
    return !drawn.isNull() && model.excludedApps().size() == static_cast<std::size_t>(count) ? 0 : 1;
}

struct Side {
    std::vector<double> pageMilliseconds;
    std::vector<double> seconds;
    std::vector<double> peakMegabytes;
    bool failed = false;
};

void runRound(const fs::path& folder, int count, Side& side) {
    const bench::ChildRun run = bench::runChild({"/proc/self/exe", "--page", std::to_string(count), folder.string()},
                                                true);
    double page = 0;
    std::ifstream(folder / "page-ms") >> page;
    fs::remove(folder / "page-ms");
    if (run.status != 0 || page <= 0) side.failed = true;
    side.pageMilliseconds.push_back(page);
    side.seconds.push_back(run.seconds);
    side.peakMegabytes.push_back(static_cast<double>(run.peakKilobytes) / 1024);
}

void print(const char* name, const Side& side) {
    std::printf("%-22s page %9.1f ms   run %7.2f s   peak %7.1f MB%s\n", name, bench::median(side.pageMilliseconds),
                bench::median(side.seconds), bench::median(side.peakMegabytes), side.failed ? "   FAILED" : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--page") return showPage(argc, argv, argv[3], std::atoi(argv[2]));
    int rounds = 3;
    int apps = 20000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--apps") apps = std::max(1, std::atoi(argv[i + 1]));
    }
    const fs::path work = bench::newWorkFolder("apps-page-bench");
    if (work.empty()) return 1;
    const fs::path few = work / "few";
    const fs::path many = work / "many";
    writeSettings(few / "config" / "Vandrel" / "settings.json", baselineApps);
    writeSettings(many / "config" / "Vandrel" / "settings.json", apps);

    std::printf("load %s; %d rounds\n", bench::loadAverage().c_str(), rounds);
    Side baseline;
    Side hostile;
    for (int round = 0; round < rounds; ++round) {
        runRound(few, baselineApps, baseline);
        runRound(many, apps, hostile);
    }
    const std::string manyName = std::to_string(apps) + " excluded apps";
    print("20 excluded apps", baseline);
    print(manyName.c_str(), hostile);
    std::printf("ratio %d/%d: page time %.2f, run time %.2f, peak memory %.2f\n", apps, baselineApps,
                bench::median(hostile.pageMilliseconds) / bench::median(baseline.pageMilliseconds),
                bench::median(hostile.seconds) / bench::median(baseline.seconds),
                bench::median(hostile.peakMegabytes) / bench::median(baseline.peakMegabytes));
    std::printf("load %s\n", bench::loadAverage().c_str());
    fs::remove_all(work);
    return baseline.failed || hostile.failed ? 1 : 0;
}
