/*
 * Reads pictures from the application folder, turns their pure white pixels transparent and keeps
 * the results. Both getters go through Load, which fills an entry on the first request; scaled
 * then adds sizes to that entry's own table. Entries are never dropped, so a failed read stays a
 * null picture and is not tried again.
 */
#include "ui/score/picture_cache.h"

#include <QImage>
#include <utility>

#include "common/app_folder.h"

namespace ob {
namespace {

QPixmap WhiteAsTransparent(const QString& path) {
    QImage image(path);
    if (image.isNull()) {
        return {};
    }
    // The cast below needs 32-bit pixels in QRgb's layout, and the alpha channel must exist before
    // it can be cleared.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0x00ffffffu) == 0x00ffffffu) {
                line[x] = qRgba(255, 255, 255, 0);
            }
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace

PictureCache::PictureCache(QString appFolder) : m_appFolder(std::move(appFolder)) {}

PictureCache::Entry& PictureCache::Load(QStringView relativePath) {
    const QString path = AppFile(m_appFolder, relativePath);
    auto it = m_entries.find(path);
    if (it == m_entries.end()) {
        it = m_entries.insert(path, Entry{WhiteAsTransparent(path), {}});
    }
    return it.value();
}

QPixmap PictureCache::picture(QStringView relativePath) {
    return Load(relativePath).original;
}

QPixmap PictureCache::scaled(QStringView relativePath, QSize deviceSize) {
    Entry& entry = Load(relativePath);
    if (entry.original.isNull() || entry.original.size() == deviceSize) {
        return entry.original;
    }
    // Width in the upper half, height in the lower: 16 by 24 gives 0x0000001000000018.
    const quint64 key = (quint64(quint32(deviceSize.width())) << 32) | quint32(deviceSize.height());
    auto it = entry.scaled.find(key);
    if (it == entry.scaled.end()) {
        it = entry.scaled.insert(key, entry.original.scaled(deviceSize, Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation));
    }
    return it.value();
}

}  // namespace ob
