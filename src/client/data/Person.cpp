/*
 * Builds the seller dialog: a fixed list of names, an OK button and a Cancel button. OK starts
 * disabled and cmbxPersonPropertiesChange turns it on whenever a name is chosen. So the
 * constructor fills the list with signals blocked and then picks the first name, and that index
 * change is what enables OK.
 */
#include "Person.h"

#include "platform/widgets/FormSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

TfrmPerson::TfrmPerson(const QStringList &Names)
{
    setObjectName(QStringLiteral("frmPerson"));
    setWindowTitle(QStringLiteral("Выберите имя продавца"));
    setFont(FormFont(QStringLiteral("Tahoma"), 15));
    SetClientSize(448, 216);
    SetUpFormDialog(this, false);

    lbPerson = new QLabel(QStringLiteral("Rarazado"), this);
    lbPerson->setObjectName(QStringLiteral("lbPerson"));
    lbPerson->setGeometry(16, 32, 120, 33);
    lbPerson->setAlignment(Qt::AlignRight | Qt::AlignTop);

    // A fixed list: only the listed names can be chosen, nothing typed.
    cmbxPerson = new QComboBox(this);
    cmbxPerson->setObjectName(QStringLiteral("cmbxPerson"));
    cmbxPerson->setGeometry(140, 32, 250, cmbxPerson->sizeHint().height());

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(227, 173, 82, 26);
    btnOK->setEnabled(false);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });

    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(341, 173, 82, 26);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    setTabOrder(cmbxPerson, btnOK);
    setTabOrder(btnOK, btnCancel);
    connect(cmbxPerson, &QComboBox::currentIndexChanged, this, &TfrmPerson::cmbxPersonPropertiesChange);

    {
        // Filling the list must not choose a name by itself: the choice below is the one that counts.
        const QSignalBlocker quiet(cmbxPerson);
        cmbxPerson->addItems(Names);
        cmbxPerson->setCurrentIndex(-1);
    }
    // With no names nothing is chosen, OK stays disabled and only Cancel can close the dialog.
    if (cmbxPerson->count() > 0)
        cmbxPerson->setCurrentIndex(0);
    cmbxPerson->setFocus();
}

// This is -1 when Names was empty, since nothing can be typed into the box.
int TfrmPerson::GetPersonIndex() const { return cmbxPerson->currentIndex(); }

// Runs on every index change, so OK follows whether any name is chosen at all.
void TfrmPerson::cmbxPersonPropertiesChange() { btnOK->setEnabled(cmbxPerson->currentIndex() >= 0); }
