/*
 * Builds a font for one fixed face at the requested size.
 */
#include "kit/designed_font.h"

#include <QString>
#include <QStringList>

namespace ob {

QFont DesignedFont(qreal points) {
    const QString face = QStringLiteral("ＭＳ Ｐゴシック");
    // The static's initializer runs on the first call only, before any font is built here.
    static const bool substituted = [&face] {
        QFont::insertSubstitutions(face,
                                   {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(face);
    font.setPointSizeF(points);
    return font;
}

}  // namespace ob
