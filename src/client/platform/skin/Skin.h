#pragma once
// The look of the dialogs. The component pack's skin controller and its application-wide root
// look-and-feel stand here for it: when native style is off and the skin "Office2007Blue" is chosen,
// the application gets that skin's palette and every dialog its style sheet; otherwise the
// application keeps Qt's own look. The sheet goes on the dialogs, never on the application: under an
// application-wide sheet Qt stops handing a window's font down to its controls once they are
// polished, so the main window's fonts (given in its deferred start) would be lost.
// The skin stays while any controller lives (the program has one; a test may hold its own beside).

#include <QString>

class TdxSkinController
{
public:
    TdxSkinController();
    ~TdxSkinController();
    TdxSkinController(const TdxSkinController &) = delete;
    TdxSkinController &operator=(const TdxSkinController &) = delete;
};

namespace RootLookAndFeel {
void SetNativeStyle(bool native);
bool NativeStyle();
void SetSkinName(const QString &name);
QString SkinName();
// True when the application currently shows the skin.
bool SkinApplied();
}

// Makes the faces that the forms name (Tahoma, MS Sans Serif) available when fontconfig lacks them.
void EnsureFormFonts();
