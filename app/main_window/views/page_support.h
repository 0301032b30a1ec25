#pragma once

// Small helpers the main window's pages share: the local files among dropped links, failure alerts
// and whether a text field keeps Return for itself.

#include <QList>
#include <QUrl>
#include <filesystem>
#include <vector>

#include "app/main_window/failure.h"

class QMessageBox;
class QWidget;

namespace vandrel {

// A text field keeps Return for itself: there it commits the field.
bool isTextField(const QWidget* widget);

// The local files among dropped URLs; links that are not files (a web page
// dragged from a browser) are left out.
std::vector<std::filesystem::path> localFiles(const QList<QUrl>& urls);

// Opens a window-modal warning for `failure` over `parent`, its words shown
// as plain text, with one OK button; it deletes itself when closed.
QMessageBox* openFailureAlert(QWidget* parent, const Failure& failure);

}  // namespace vandrel
