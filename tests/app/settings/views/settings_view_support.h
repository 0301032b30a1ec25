#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/state/browser_status.h"
#include "app/state/preferences.h"

namespace vandrel::testing {

// Saves the widget as drawn under test-artifacts/settings/ and gives its path.
inline std::string saveScreenshot(QWidget& widget, const std::string& name) {
    const QString folder = QStringLiteral(VANDREL_BINARY_DIR "/test-artifacts/settings");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
    QApplication::processEvents();
    widget.grab().save(path);
    return path.toStdString();
}

// Browser status over a home with no browsers, for pages that only need the model to have one.
inline std::unique_ptr<BrowserStatus> noBrowsers(Preferences& preferences, const std::filesystem::path& folder) {
    return std::make_unique<BrowserStatus>(
        preferences,
        BrowserConnections{.configFolder = folder / "config", .helperPath = folder / "helper", .extensionIDs = {}},
        DesktopApplications(XdgFolders{
            .dataHome = folder / "data", .dataDirs = {}, .configHome = {}, .configDirs = {}, .currentDesktops = {}}),
        [](const std::filesystem::path&, const std::vector<std::string>&) { return true; });
}

}  // namespace vandrel::testing
