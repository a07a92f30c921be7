#pragma once
// The look the ribbon and its groups share under the "Blue" colour scheme: colours of the tab
// strip, the tab panel, the groups and the hot and pressed buttons, and the sizes they are laid
// out with (pixels at 96 dpi).

#include "FormSupport.h"

#include <QColor>

namespace RibbonLook {

// The form colour the scheme gives the window, also the ribbon's own background.
inline QColor WindowColor() { return FormColor(0xFFDBBF); }

inline QColor PanelBorder() { return QColor(0x8D, 0xB2, 0xE3); }
inline QColor PanelTop() { return QColor(0xE7, 0xF0, 0xFA); }
inline QColor PanelBottom() { return QColor(0xC7, 0xD8, 0xED); }
inline QColor TabHot() { return QColor(0xE4, 0xEE, 0xFB); }
inline QColor GroupBorder() { return QColor(0xA9, 0xC4, 0xE8); }
inline QColor GroupTop() { return QColor(0xE2, 0xEC, 0xF8); }
inline QColor GroupBottom() { return QColor(0xCF, 0xDF, 0xF2); }
inline QColor GroupCaptionTop() { return QColor(0xC8, 0xDC, 0xF2); }
inline QColor GroupCaptionBottom() { return QColor(0xB6, 0xCE, 0xEC); }
inline QColor HotBorder() { return QColor(0xDB, 0xCE, 0x99); }
inline QColor HotTop() { return QColor(0xFF, 0xF8, 0xD9); }
inline QColor HotBottom() { return QColor(0xFF, 0xD8, 0x6B); }
inline QColor PressedBorder() { return QColor(0xC2, 0x9B, 0x4E); }
inline QColor PressedTop() { return QColor(0xFF, 0xC9, 0x8A); }
inline QColor PressedBottom() { return QColor(0xFF, 0xA8, 0x38); }
inline QColor DisabledText() { return QColor(0x8D, 0x8D, 0x8D); }

constexpr int TabPadding = 12;       // either side of a tab caption
constexpr int TabStripLeft = 6;      // before the first tab
constexpr int PanelMargin = 3;       // between the tab panel's border and its groups
constexpr int GroupSpacing = 3;      // between two groups
constexpr int GroupPadding = 3;      // inside a group's border, around its items
constexpr int ColumnSpacing = 4;     // between two columns of items of one kind in a group
constexpr int KindSpacing = 10;      // between a column of large buttons and one of edit items
constexpr int RowItemSpacing = 2;    // between two items on one row; captions bring their own blanks
constexpr int SmallRowHeight = 22;   // an edit item's row
constexpr int ImageSize = 32;        // a large button's picture
constexpr int LargeButtonPadding = 4;

}
