#pragma once
// A figure is never cut short, which would state another amount: a figure wider than its box is
// drawn whole in a smaller font. The goods check, the money editors and the change use this.

#include <QFont>
#include <QString>

class QPaintDevice;

// `font` itself when `figure` takes at most `width` pixels on `device`, else a smaller font of its
// kind in which it does.
QFont FigureFont(const QFont &font, const QString &figure, qreal width, const QPaintDevice *device);
