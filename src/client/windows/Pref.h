#pragma once
// The preferences dialog (first cut: the connection page; the full dialog follows).

#include "core/SkinedForm.h"

class QLineEdit;
class QPushButton;
class TActionList;

class TfrmPref : public TfrmSkined
{
    Q_OBJECT
public:
    TfrmPref();
    void SetActionList(TActionList *ActionList) { FActionList = ActionList; }
    void SetActivePage(int Index) { FPage = Index; }
    void SetConnWarning(bool Value) { FConnWarning = Value; }

    QLineEdit *edtSrvrName;
    QPushButton *btnOk;
    QPushButton *btnCancel;

private:
    void btnOkClick();
    TActionList *FActionList = nullptr;
    int FPage = 0;
    bool FConnWarning = false;
};
