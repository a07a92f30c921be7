#pragma once
// The seller dialog: the seller picks his name at start-up.

#include "core/SkinedForm.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

class TfrmPerson : public TfrmSkined
{
    Q_OBJECT
public:
    // Names in the order of the seller list; the first one is preselected.
    explicit TfrmPerson(const QStringList &Names);

    // Index of the chosen name in Names, -1 when none.
    int GetPersonIndex() const;

    QLabel *lbPerson;
    QComboBox *cmbxPerson;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    void cmbxPersonPropertiesChange();
};
