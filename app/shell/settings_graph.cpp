/*
 * Builds the settings' model on top of the desktop and hands out the pages shown over it. The
 * catalogue is indexed first, then the desktop's functions are gathered into ports that look into
 * it, then the model takes those ports, and last the page models are put together around the
 * model. Later page requests all draw on that one set.
 */
#include "app/shell/settings_graph.h"

#include <unistd.h>

#include "app/settings/views/notices_resource.h"
#include "app/settings/views/settings_desktop.h"
#include "app/state/accessibility_access.h"
#include "app/state/bundle_info.h"
#include "app/state/desktop_session.h"
#include "app/state/autostart_entry.h"
#include "platform/announcer/qt_announcer.h"
#include "platform/clipboard/clipboard.h"
#include "platform/paths/paths.h"
#include "platform/texts/texts.h"

namespace vandrel {

namespace {

AppCatalogue indexedCatalogue() {
    AppCatalogue catalogue(XdgFolders::fromEnvironment());
    catalogue.reindex();
    return catalogue;
}

// The lambdas hold references, so the catalogue, clipboard, accessibility and autostart objects
// must outlive the model that keeps these ports. Versions, processor and program folder are read
// once, here.
SettingsViewModel::Ports desktopPorts(const AppCatalogue& catalogue, Clipboard& clipboard,
                                      AccessibilityAccess& accessibility, const AutostartEntry& autostart) {
    SettingsViewModel::Ports ports;
    ports.loginStatus = [&autostart] { return autostart.status(); };
    ports.setLaunchAtLogin = [&autostart](bool on) { return autostart.setLaunchAtLogin(on); };
    ports.copyText = [&clipboard](const std::string& text) { (void)clipboard.writeText(text); };
    ports.announce = announceInActiveWindow();
    ports.accessibilityGranted = [&accessibility] { return accessibility.isGranted(); };
    ports.appVersion = std::string(bundleInfo().version);
    ports.build = std::string(bundleInfo().buildNumber);
    ports.systemVersion = texts::osPrettyName();
    ports.processor = texts::cpuModelName();
    ports.readNotices = readBuiltInNotices;
    ports.findApp = [&catalogue](const std::string& id) { return catalogue.find(id); };
    ports.chooseApp = [&catalogue] { return chooseDesktopEntry(catalogue.chooserFolder()); };
    ports.openFolder = showFolder;
    ports.programFolder = paths::programFolder();
    // An empty folder counts as not writable without asking the system; `access` checks with the
    // process's real user id.
    ports.programFolderWritable = !ports.programFolder.empty() && ::access(ports.programFolder.c_str(), W_OK) == 0;
    return ports;
}

}  // namespace

// Members initialise in their declared order, so `catalogue` must stay declared before `model`,
// and `model` before `pages`. Reindexing changes the catalogue in place, which keeps the ports'
// references to it valid.
SettingsGraph::SettingsGraph(Shell shell)
    : catalogue(indexedCatalogue()),
      model(shell.executor, shell.preferences, shell.browsers, shell.updates, shell.accessibility,
            desktopPorts(catalogue, shell.clipboard, shell.accessibility, shell.autostart)),
      pages{.model = model,
            .presets = shell.presets,
            .refreshBrowsers = [] {},
            .reindexApps = [this] { catalogue.reindex(); },
            .supportDomain = supportDomain()} {
    model.setSession(shell.session);
}

QWidget* SettingsGraph::makePage(SettingsTab tab) const { return new SettingsSectionView(tab, pages); }

}  // namespace vandrel
