#pragma once

#include <QIcon>
#include <QImage>
#include <QStringView>

namespace ob {

// The editor toolbar's pictures, keyed as the image list keys them: "Open", "Save",
// "Cut", "Copy", "Paste", "Undo" and "新行". 16 x 16, drawn in code with a
// transparent background; an unknown key gives a transparent picture.
QImage DrawToolbarPicture(QStringView key);

// The picture as a button's icon, drawn when the button is first painted.
QIcon ToolbarIcon(QStringView key);

}  // namespace ob
