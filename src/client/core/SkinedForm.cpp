#include "SkinedForm.h"

#include "platform/skin/Skin.h"

namespace {
std::unique_ptr<TdxSkinController> g_skinController;
// A dialog's frame at 96 dpi: 4-pixel borders and a caption bar of 26 pixels.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 34;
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
    FormCreate();
    RootLookAndFeel::SetNativeStyle(false);
    RootLookAndFeel::SetSkinName(QStringLiteral("Office2007Blue"));
}

void TfrmSkined::SetFormSize(int width, int height)
{
    SetClientSize(width - kFrameWidth, height - kFrameHeight);
}

void TfrmSkined::SetClientSize(int width, int height) { resize(width, height); }

void SkinedFormStartup() { g_skinController = std::make_unique<TdxSkinController>(); }
void SkinedFormShutdown() { g_skinController.reset(); }
