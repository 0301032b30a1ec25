/*
 * Reads a text resource compiled into the program and returns its bytes undecoded.
 */
#include "app/settings/views/notices_resource.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace, so this function is global.
static void initNoticeResources() { Q_INIT_RESOURCE(notices); }

namespace vandrel {

std::optional<std::string> readBuiltInNotices() {
    initNoticeResources();
    QFile file(QStringLiteral(":/settings/notices.txt"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace vandrel
