#pragma once
// An image list: pictures of one size addressed by number, as the actions and the bar manager
// use them. Each picture comes with a faded form that disabled items show.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>

class TImageList : public QObject
{
    Q_OBJECT
public:
    explicit TImageList(QSize imageSize, QObject *parent = nullptr);

    QSize ImageSize() const { return m_size; }
    int Count() const { return int(m_icons.size()); }
    // Adds the picture of an SVG file (a resource path) drawn at the list's size and returns its
    // number; a file that is missing or not SVG raises Exception.
    int AddSvg(const QString &fileName);
    // The picture with the number; a null icon for a number outside the list.
    QIcon Icon(int index) const;

private:
    QSize m_size;
    QList<QIcon> m_icons;
};

// The pictures of the workstation's thirteen actions, 32 by 32, numbered as the actions name them:
// 0 new sale, 1 delete sale, 2 new row, 3 delete row, 4 pay, 5 return, 6 write-off, 7 goods check,
// 8 preferences, 9 find, 10 clear search, 11 move to invoice, 12 about.
TImageList *NewActionImages(QObject *parent);
