#pragma once
// A tab of the ribbon: its caption and Tag, and the panel of its groups, side by side from the
// left. Groups keep their natural widths; when the panel is narrower than its groups, arrows at
// its edges scroll them, and an editor that takes the focus is scrolled into view.

#include <QList>
#include <QWidget>

class QAbstractButton;
class TBar;
class TRibbon;

class TRibbonTab : public QWidget
{
    Q_OBJECT
public:
    TRibbonTab(TRibbon *ribbon, const QString &caption, int tag);
    ~TRibbonTab() override;

    TRibbon *Ribbon() const { return m_ribbon; }
    QString Caption() const { return m_caption; }
    int Tag() const { return m_tag; }

    // A new group at the end of the tab, named as its component.
    TBar *AddGroup(const QString &name, const QString &caption);
    QList<TBar *> Groups() const { return m_groups; }

    // How far the groups are scrolled to the left, in pixels.
    int ScrollOffset() const { return m_offset; }
    void ScrollTo(int offset);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QAbstractButton *makeArrow(Qt::ArrowType direction, int step);
    int overflow() const;
    void placeContent();
    void showFocused(QWidget *focused);

    TRibbon *m_ribbon;
    QString m_caption;
    int m_tag;
    QList<TBar *> m_groups;
    QWidget *m_content;
    QAbstractButton *m_left;
    QAbstractButton *m_right;
    int m_offset = 0;
    QMetaObject::Connection m_focusWatch;
};
