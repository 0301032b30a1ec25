#pragma once

// The sentences the settings pages build around the model's texts, as whole
// patterns with Qt's %1.

#include <QCoreApplication>
#include <QString>

namespace vandrel::settingsViewTexts {

// "Vandrel 1.0 (42)": the About page's name and version, read as one.
inline QString identityName(const QString& version) {
    return QCoreApplication::translate("SettingsViews", "Vandrel %1").arg(version);
}

}  // namespace vandrel::settingsViewTexts
