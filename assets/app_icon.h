#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

class QPainter;

#include "common/safe_file_writer.h"

namespace ob {

// The window icon of both windows: two beamed notes on a rounded tile.
// Designed on a 32 x 32 grid and drawn afresh at every size.
QImage DrawAppIcon(int size = 32);

// The same drawing on any paint device (an image, a scalable picture), filling
// the square from (0, 0) to (size, size); the painter's state is kept.
void PaintAppIcon(QPainter& painter, int size);

// The icon at 16, 24, 32, 48, 64, 128 and 256 pixels, drawn when it is first
// used (for a window, when it is first shown). Needs a QGuiApplication by
// then, as every QPixmap does.
QIcon AppIcon();

// DrawAppIcon(size) saved as PNG, for a desktop entry; a failed write leaves an
// earlier file whole.
FileResult WriteAppIconPng(const QString& path, int size = 256);

}  // namespace ob
