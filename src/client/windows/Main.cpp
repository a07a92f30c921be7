#include "Main.h"

#include "core/Utilities.h"

TfrmMain *frmMain = nullptr;

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    FormCreate();
}

void TfrmMain::FormCreate()
{
    setWindowTitle(GetAppCaption());
    resize(1024, 700);
}
