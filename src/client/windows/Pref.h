#pragma once
// The preferences dialog: the shortcuts of the main window's commands, the application server's
// computer name, the currency and the main window's live search, one page each. Shortcuts,
// currency and server name are stored at OK, in that order; the live-search settings are stored
// and sent to the main window at every change, also when the dialog later closes otherwise.
//
// Made with CreateForm<TfrmPref>() (a stored setting that does not convert raises EConvertError
// from there), then SetActionList, SetActivePage, SetConnWarning, exec.

#include "core/SkinedForm.h"

#include <QPointer>
#include <memory>

class IHotKey;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TActionList;
class TfrHotKey;

class TfrmPref : public TfrmSkined
{
    Q_OBJECT
public:
    TfrmPref();
    ~TfrmPref() override;

    // Makes the dialog's own shortcut store from the list and shows its actions on the shortcut
    // page (an empty page when no store can be made). Raises "Список команд не создан".
    void SetActionList(TActionList *ActionList);
    // 0 shortcuts, 1 connection, 2 currency, 3 search; any other index leaves no page active: no
    // tab is selected and the page area stays empty until the seller picks a tab.
    void SetActivePage(int Index);
    // Shows or hides the two help texts of the connection page.
    void SetConnWarning(bool Value);

    QWidget *pnlBottom;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QTabWidget *pgcntrlPref;
    QWidget *tbshtHotKey;
    TfrHotKey *frhtkyHotKey;
    QWidget *tbshtServer;
    QLabel *lbSrvrName;
    QLineEdit *edtSrvrName;
    QLabel *lbConnWarn;
    QLabel *lbConnHelp;
    QWidget *tbshtCurrncy;
    QLabel *cxlblCurrncy;
    QComboBox *cbxCurrncy;
    QWidget *tbshtFind;
    QCheckBox *chckbxFind;
    QLabel *cxlblDelay;
    QSpinBox *cxspndtDelay;
    QLabel *cxlblMs;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CreatePages();
    void CreateServerPage();
    void CreateCurrencyPage();
    void CreateFindPage();
    void CreateButtons();
    void LoadSettings();

    void BindHotKeys();
    void StoreHotKeys();

    void btnOkClick();
    void chckbxFindPropertiesEditValueChanged();
    void cxspndtDelayPropertiesEditValueChanged();

    std::shared_ptr<IHotKey> FHotKey;
    QPointer<TActionList> FActionList;
    bool FConnWarning = false;

    QWidget *m_noPage = nullptr; // the page area shown when no page is active
    int m_storedCurrncy = 0;     // the stored choice, kept when the list cannot show it
};
