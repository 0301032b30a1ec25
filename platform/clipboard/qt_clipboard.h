#pragma once

// The clipboard through Qt.

#include <QByteArray>
#include <QList>
#include <QUrl>

#include "platform/clipboard/clipboard.h"

class QMimeData;

namespace vandrel {

// The clipboard of the running Qt application. Files go as one entry holding
// text/uri-list, the GNOME file managers' x-special/gnome-copied-files (which
// Nautilus, Nemo, Caja and Thunar paste as files) and the paths as plain text.
// The clipboard reports no failure of its own, so a write is read back: a
// clipboard that does not hold our URLs afterwards refused it.
class QtClipboard final : public Clipboard {
public:
    bool writeFiles(const std::vector<std::filesystem::path>& files) override;
    bool writeText(const std::string& text) override;

    // What a file copy puts on the clipboard, for the binding's tests.
    static QMimeData* filesMimeData(const std::vector<std::filesystem::path>& files);
    static QList<QUrl> fileUrls(const std::vector<std::filesystem::path>& files);
    static QByteArray gnomeCopiedFiles(const QList<QUrl>& urls);
};

}  // namespace vandrel
