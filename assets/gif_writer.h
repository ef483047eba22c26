#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "common/safe_file_writer.h"

namespace ob {

// A GIF89a encoder, since Qt reads GIF but cannot write it. The image becomes
// one frame with a global palette; pixels with alpha below 128 become the
// transparent index. Up to 255 distinct opaque colours are kept exactly; more
// are mapped onto a fixed 6 x 7 x 6 colour cube.
QByteArray EncodeGif(const QImage& image);

// EncodeGif written to path; a failed write leaves an earlier file whole.
FileResult WriteGif(const QImage& image, const QString& path);

}  // namespace ob
