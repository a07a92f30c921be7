#include "FigureFit.h"

#include <QFontMetricsF>
#include <QPaintDevice>

QFont FigureFont(const QFont &font, const QString &figure, qreal width, const QPaintDevice *device)
{
    const qreal full = QFontMetricsF(font, device).horizontalAdvance(figure);
    if (full <= width || width <= 0)
        return font;
    // In points, which take fractions: a font given in pixels would shrink a whole pixel at a time.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / device->logicalDpiY();
    QFont shrunk = font;
    // Glyph widths follow the size nearly in proportion; hinting may round a size up a little, so
    // the estimate is checked at its own size and lowered until the figure fits.
    for (qreal scale = width / full; scale > 0.1; scale *= 0.98) {
        shrunk.setPointSizeF(points * scale);
        if (QFontMetricsF(shrunk, device).horizontalAdvance(figure) <= width)
            break;
    }
    return shrunk;
}
