#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <string>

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

}  // namespace vandrel::testing
