/*
 * Keeps a cached flag of whether the system clipboard holds a WAVE image, refreshed at
 * construction, on every clipboard change and after each write, and copies image bytes between the
 * clipboard and byte vectors.
 */
#include "frame/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "edit/clipboard_image.h"

namespace sonorell::ui {

namespace {

// The standard type is tried before the alternative; the result is empty when there is no data or
// neither type is offered.
QByteArray waveBytes(const QMimeData* data)
{
    if (data == nullptr) return {};
    for (const char* type : {kWaveMime, kWaveMimeAlt})
        if (data->hasFormat(type)) return data->data(type);
    return {};
}

}  // namespace

SystemClipboard::SystemClipboard(QObject* parent)
    : QObject(parent), clipboard_(QGuiApplication::clipboard())
{
    connect(clipboard_, &QClipboard::dataChanged, this, [this] {
        // Refreshing before the signal means listeners that call holdsSound see the new content.
        refresh();
        emit changed();
    });
    refresh();
}

void SystemClipboard::refresh()
{
    const QMimeData* data = clipboard_->mimeData();
    holdsSound_ = data != nullptr && (data->hasFormat(kWaveMime) || data->hasFormat(kWaveMimeAlt));
}

std::optional<std::vector<uint8_t>> SystemClipboard::image()
{
    const QByteArray bytes = waveBytes(clipboard_->mimeData());
    if (bytes.isEmpty()) return std::nullopt;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void SystemClipboard::setImage(const ByteBlock& image)
{
    const QByteArray bytes(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
    auto* data = new QMimeData;
    data->setData(kWaveMime, bytes);
    data->setData(kWaveMimeAlt, bytes);
    clipboard_->setMimeData(data);  // the clipboard owns it
    // Refreshing here makes holdsSound true at once, without depending on when dataChanged
    // arrives.
    refresh();
}

}  // namespace sonorell::ui
