#include "Pref.h"

#include "core/Utilities.h"
#include "platform/widgets/FormSupport.h"

#include <QLineEdit>
#include <QPushButton>

TfrmPref::TfrmPref()
{
    setObjectName(QStringLiteral("frmPref"));
    setWindowTitle(QStringLiteral("Настройки"));
    SetClientSize(446, 329);
    edtSrvrName = new QLineEdit(GetServerName(), this);
    edtSrvrName->setObjectName(QStringLiteral("edtSrvrName"));
    edtSrvrName->setGeometry(57, 53, 326, 21);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(247, 289, 82, 26);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(347, 289, 82, 26);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        setResult(mrOk);
        btnOkClick();
        done(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    SetUpFormDialog(this, false);
}

void TfrmPref::btnOkClick() { SetServerName(edtSrvrName->text()); }
