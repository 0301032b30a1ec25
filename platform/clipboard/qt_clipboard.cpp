/*
 * Puts file lists or text on the Qt clipboard and reads them back to learn whether the write took.
 * For files, one list of URLs feeds the standard URL format, the GNOME format and the later
 * comparison, so what is read back can be matched against what was sent.
 */
#include "platform/clipboard/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QStringList>

namespace vandrel {

QList<QUrl> QtClipboard::fileUrls(const std::vector<std::filesystem::path>& files) {
    QList<QUrl> urls;
    for (const auto& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    return urls;
}

QByteArray QtClipboard::gnomeCopiedFiles(const QList<QUrl>& urls) {
    QByteArray bytes = "copy";
    for (const QUrl& url : urls) bytes += "\n" + url.toEncoded();
    return bytes;
}

QMimeData* QtClipboard::filesMimeData(const std::vector<std::filesystem::path>& files) {
    auto* data = new QMimeData;
    const QList<QUrl> urls = fileUrls(files);
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnomeCopiedFiles(urls));
    QStringList paths;
    for (const auto& file : files) paths.push_back(QString::fromStdString(file.string()));
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

bool QtClipboard::writeFiles(const std::vector<std::filesystem::path>& files) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // An empty list is refused before the clipboard is touched, so its old contents stay.
    if (clipboard == nullptr || files.empty()) return false;
    const QList<QUrl> expected = fileUrls(files);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    clipboard->setMimeData(filesMimeData(files));
    const QMimeData* held = clipboard->mimeData();
    return held != nullptr && held->urls() == expected;
}

bool QtClipboard::writeText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    const QString expected = QString::fromStdString(text);
    clipboard->setText(expected);
    return clipboard->text() == expected;
}

}  // namespace vandrel
