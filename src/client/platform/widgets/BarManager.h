#pragma once
// The bar manager of the ribbon: what all its items share. The font of the editors, the large
// images the buttons take by their action's image number, and whether a hint names the shortcut.

#include "ImageList.h"

#include <QFont>
#include <QObject>
#include <QPointer>

class QAction;

// The dynamic property of a QAction that holds its image number, as the class library's actions
// carry one; -1 or no property: no picture from the list.
inline constexpr char kImageIndexProperty[] = "ImageIndex";

class TBarManager : public QObject
{
    Q_OBJECT
public:
    explicit TBarManager(QObject *parent = nullptr);

    QFont Font() const { return m_font; }
    void SetFont(const QFont &font);
    TImageList *LargeImages() const { return m_largeImages; }
    void SetLargeImages(TImageList *images);
    bool ShowShortCutInHint() const { return m_showShortCutInHint; }
    void SetShowShortCutInHint(bool show);

    // The hint of an item bound to the action: the action's hint (Qt's tool tip, which is its
    // caption until a hint is given) and, when shortcuts are shown, its shortcut in brackets:
    // "Оплата (F9)".
    QString HintOf(const QAction *action) const;
    // The large picture of the action: the list's image at its image number, else its own icon.
    QIcon LargeImageOf(const QAction *action) const;

Q_SIGNALS:
    // A setting changed: the items show it.
    void Changed();

private:
    QFont m_font;
    QPointer<TImageList> m_largeImages;
    bool m_showShortCutInHint = false;
};
