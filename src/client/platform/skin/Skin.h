#pragma once
// The look of the dialogs. The component pack's skin controller and its application-wide root
// look-and-feel stand here for it: when native style is off and the skin "Office2007Blue" is chosen,
// the application gets that skin's palette and style sheet; otherwise it keeps Qt's own style.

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
