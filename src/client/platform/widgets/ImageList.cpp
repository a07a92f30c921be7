#include "ImageList.h"

#include "platform/Exception.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The faded form of a picture: grey, lightened and half transparent, so a disabled button reads
// as present but out of reach.
QPixmap faded(const QPixmap &picture)
{
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = 96 + qGray(line[x]) * 5 / 8;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 11 / 20);
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

QPixmap render(QSvgRenderer &svg, QSize size, qreal ratio)
{
    QPixmap picture(size * ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    svg.render(&painter);
    painter.end();
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace

TImageList::TImageList(QSize imageSize, QObject *parent) : QObject(parent), m_size(imageSize) {}

int TImageList::AddSvg(const QString &fileName)
{
    QSvgRenderer svg(fileName);
    if (!svg.isValid())
        throw Exception(QStringLiteral("Нет рисунка %1").arg(fileName));
    QIcon icon;
    // A double-size copy keeps the pictures sharp on a screen scaled to 200 %.
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap picture = render(svg, m_size, ratio);
        icon.addPixmap(picture, QIcon::Normal);
        icon.addPixmap(faded(picture), QIcon::Disabled);
    }
    m_icons.append(icon);
    return int(m_icons.size()) - 1;
}

QIcon TImageList::Icon(int index) const
{
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QIcon();
}

TImageList *NewActionImages(QObject *parent)
{
    auto *list = new TImageList(QSize(32, 32), parent);
    // The files are named by their number, so their order is the list's order.
    const QDir folder(QStringLiteral(":/actions"));
    for (const QString &file : folder.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        list->AddSvg(folder.filePath(file));
    return list;
}
