#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ob {

// A GIF89a encoder, since Qt reads GIF but cannot write it. The image becomes
// one frame with a global palette; pixels with alpha below 128 become the
// transparent index. Up to 255 distinct opaque colours are kept exactly; more
// are mapped onto a fixed 6 x 7 x 6 colour cube.
QByteArray EncodeGif(const QImage& image);

// EncodeGif written to path through QSaveFile. On failure returns false and,
// when error is given, the reason.
bool WriteGif(const QImage& image, const QString& path, QString* error = nullptr);

}  // namespace ob
