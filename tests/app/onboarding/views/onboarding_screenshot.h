/*
 * Turns a live widget into a PNG in the build tree: it makes the folder, lets pending layout and
 * paint events run, then grabs and saves.
 */
#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace vandrel::testing {

// Saves the widget as drawn under test-artifacts/onboarding/.
inline void saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(VANDREL_BINARY_DIR "/test-artifacts/onboarding");
    QDir().mkpath(folder);
    QApplication::processEvents();
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace vandrel::testing
