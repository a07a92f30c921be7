#pragma once
// The change dialog: the change to hand back, in whole units and kopecks.

#include "core/SkinedForm.h"
#include "platform/Currency.h"

class QLabel;
class QPushButton;

class TfrmChange : public TfrmSkined
{
    Q_OBJECT
public:
    // Raises EConvertError when the stored currency choice is not a whole number.
    explicit TfrmChange(Currency Change);

    QLabel *lbChange;
    QLabel *lbChangeSuma;
    QPushButton *btnOK;
};
