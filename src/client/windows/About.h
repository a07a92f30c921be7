#pragma once
// The About box: title and versions, the maker's site and e-mail as links, the copyright, and the
// picture "logo.jpg" from the executable's folder when there is one (the box grows with it, by at
// most 95 pixels). Any key closes it.

#include "core/SkinedForm.h"

class QLabel;
class QKeyEvent;

class TfrmAbout : public TfrmSkined
{
    Q_OBJECT
public:
    TfrmAbout();

    QLabel *imgLogo;
    QWidget *pnl1;
    QLabel *lblInfo;
    QLabel *lblVerInfo;
    QLabel *lbl1;
    QLabel *lblHttp;
    QLabel *lbl2;
    QLabel *lblEmail;
    QLabel *lblCprght;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;

private:
    void FormKeyDown(QKeyEvent *event);
    void lblHttpClick();
    void lblEmailClick();

    void SetOuterHeight(int height, int captionHeight);
};
