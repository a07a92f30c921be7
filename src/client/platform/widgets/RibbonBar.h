#pragma once
// A group of a ribbon tab: the bar of the bar manager that the group shows, its items laid out
// above the group's caption.
//
// Layout, as a ribbon lays out a bar: a large button stands in a column of its own, the full
// height of the group. Edit items lie in rows, at most three rows to a column, the rows of a column
// spread evenly over its height; an item's width is its caption plus its editor's width. Which
// item begins a row:
// - a plain bar keeps its items on one row;
// - a MultiLine bar begins a row with each item, except an item whose link position is
//   ipContinuesRow: it continues the row of the item before it, to its right;
// - a OneOnRow bar begins a row with every item, whatever the link positions.

#include "BarEditItem.h"

#include <QList>
#include <QWidget>

class QAction;
class TBarLargeButton;
class TRibbon;

enum TBarItemPosition { ipBeginsNewRow, ipContinuesRow };

struct TBarItemLink
{
    QWidget *Item;
    TBarItemPosition Position;
};

class TBar : public QWidget
{
    Q_OBJECT
public:
    TBar(TRibbon *ribbon, const QString &caption, QWidget *parent);

    TRibbon *Ribbon() const { return m_ribbon; }
    QString Caption() const { return m_caption; }
    bool MultiLine() const { return m_multiLine; }
    void SetMultiLine(bool multiLine);
    bool OneOnRow() const { return m_oneOnRow; }
    void SetOneOnRow(bool oneOnRow);
    QList<TBarItemLink> ItemLinks() const { return m_links; }

    // Items are named as their components; width 0 fits a button to its caption.
    TBarLargeButton *AddLargeButton(const QString &name, QAction *action, int width = 0);
    TBarEditItem *AddEditItem(const QString &name, TBarEditItem::TEditorKind kind, const QString &caption,
                              const QString &hint, int width, TBarItemPosition position = ipBeginsNewRow);

    // Takes the group font and colour of the ribbon for the items; called again when they change.
    void FollowRibbonFonts();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placement
    {
        QWidget *item;
        QRect rect;
    };
    void addLink(QWidget *item, TBarItemPosition position);
    QList<Placement> arrange(int areaHeight, int *contentWidth) const;
    int captionBandHeight() const;
    int naturalAreaHeight() const;
    void placeItems();

    TRibbon *m_ribbon;
    QString m_caption;
    bool m_multiLine = false;
    bool m_oneOnRow = false;
    QList<TBarItemLink> m_links;
};
