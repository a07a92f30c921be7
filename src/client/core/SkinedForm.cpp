/*
 * Implements the skinned dialog base. The constructor sets the font and position and gives the
 * form an outer size in designer terms. AfterConstruction runs the creation step and then switches
 * the look-and-feel to the skin. The skin controller lives from SkinedFormStartup to
 * SkinedFormShutdown.
 */
#include "SkinedForm.h"

#include "platform/Application.h"
#include "platform/skin/Skin.h"

namespace {
std::unique_ptr<TdxSkinController> g_skinController;
// The frame adds 8 pixels of width and 34 of height, caption included.
constexpr int kFrameWidth = 2 * TfrmSkined::FrameBorder;
constexpr int kFrameHeight = 2 * TfrmSkined::FrameBorder + TfrmSkined::FrameCaption;
}

TfrmSkined::TfrmSkined(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSkined"));
    setWindowTitle(QStringLiteral("frmSkined"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    move(162, 248);
    SetFormSize(461, 236);
}

void TfrmSkined::AfterConstruction()
{
    try {
        FormCreate();
    } catch (const std::exception &e) {
        HandleException(e);
    }
    RootLookAndFeel::SetNativeStyle(false);
    RootLookAndFeel::SetSkinName(QStringLiteral("Office2007Blue"));
}

void TfrmSkined::SetFormSize(int width, int height)
{
    // Example: SetFormSize(461, 236) gives a 453 by 202 client area.
    SetClientSize(width - kFrameWidth, height - kFrameHeight);
}

void TfrmSkined::SetClientSize(int width, int height) { resize(width, height); }

void SkinedFormStartup() { g_skinController = std::make_unique<TdxSkinController>(); }
void SkinedFormShutdown() { g_skinController.reset(); }
