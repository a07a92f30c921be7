/*
 * Holds the settings that every ribbon item shares. Each setter stores its value and emits Changed
 * even when the value is the same, so every connected button refreshes. HintOf and LargeImageOf
 * derive one action's hint and picture from these settings.
 */
#include "BarManager.h"

#include "ImageList.h"

#include <QAction>
#include <QKeySequence>

TBarManager::TBarManager(QObject *parent) : QObject(parent) {}

void TBarManager::SetFont(const QFont &font)
{
    m_font = font;
    emit Changed();
}

void TBarManager::SetLargeImages(TImageList *images)
{
    m_largeImages = images;
    emit Changed();
}

void TBarManager::SetShowShortCutInHint(bool show)
{
    m_showShortCutInHint = show;
    emit Changed();
}

QString TBarManager::HintOf(const QAction *action) const
{
    const QString hint = action->toolTip();
    const QKeySequence shortcut = action->shortcut();
    if (!m_showShortCutInHint || shortcut.isEmpty())
        return hint;
    // NativeText spells the shortcut as the platform shows it.
    return QStringLiteral("%1 (%2)").arg(hint, shortcut.toString(QKeySequence::NativeText));
}

QIcon TBarManager::LargeImageOf(const QAction *action) const
{
    bool numbered = false;
    const int index = action->property(kImageIndexProperty).toInt(&numbered);
    // A property that is missing, not a number or negative, or a manager with no list, falls back
    // to the action's own icon. An index past the list's end yields TImageList's null icon.
    if (numbered && index >= 0 && m_largeImages)
        return m_largeImages->Icon(index);
    return action->icon();
}
