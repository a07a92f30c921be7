#include "Pref.h"

#include "HotKey.h"
#include "HotKeyFrame.h"
#include "Main.h"
#include "WindowTexts.h"
#include "core/Utilities.h"
#include "data/Currncy.h"
#include "platform/Application.h"
#include "platform/ActionList.h"
#include "platform/Exception.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/FormSupport.h"
#include "platform/widgets/grid/GridView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPageCount = 4;
constexpr int kEditHeight = 21;
const QString kNavy = QStringLiteral("color: #000080;");

const QString kCurrency = QStringLiteral("Currency");
const QString kSelCurrncy = QStringLiteral("SelCurrncy");
const QString kFind = QStringLiteral("Find");
const QString kFindDelay = QStringLiteral("FindDelay");
const QString kLiveFind = QStringLiteral("LiveFind");

QFont formFont() { return FormFont(QStringLiteral("Tahoma"), 13); }

// A control of the design: its name, place and the form's font set on itself, since under the
// skin's style sheet a control would otherwise take the application's font.
template <class Control>
Control *place(Control *control, const QString &name, const QRect &geometry)
{
    control->setObjectName(name);
    control->setGeometry(geometry);
    control->setFont(formFont());
    return control;
}

QLabel *makeLabel(QWidget *page, const QString &name, const QRect &geometry, const QString &text)
{
    return place(new QLabel(text, page), name, geometry);
}

// The delay is only ever stepped: by the buttons, the arrow keys and the page keys, one step of
// 100 ms each, never typed.
class StepOnlySpinEdit : public QSpinBox
{
public:
    explicit StepOnlySpinEdit(QWidget *parent) : QSpinBox(parent) { lineEdit()->setReadOnly(true); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
            stepBy(event->key() == Qt::Key_PageUp ? 1 : -1);
            event->accept();
            return;
        }
        QSpinBox::keyPressEvent(event);
    }
};

QWidget *addPage(QTabWidget *pages, const QString &name, const QString &caption)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    pages->addTab(page, caption);
    return page;
}

} // namespace

TfrmPref::TfrmPref()
{
    setObjectName(QStringLiteral("frmPref"));
    setWindowTitle(QStringLiteral("Настройки"));
    setFont(formFont());
    SetClientSize(446, 329);

    CreateButtons();
    CreatePages();
    SetUpFormDialog(this, false);

    LoadSettings();
}

TfrmPref::~TfrmPref() = default;

// --- the design -------------------------------------------------------------------------------------

void TfrmPref::CreateButtons()
{
    pnlBottom = place(new QWidget(this), QStringLiteral("pnlBottom"), {0, 329 - 57, 446, 57});
    btnOk = place(new QPushButton(QStringLiteral("OK"), pnlBottom), QStringLiteral("btnOk"), {247, 17, 82, 26});
    btnCancel = place(new QPushButton(QStringLiteral("Отмена"), pnlBottom), QStringLiteral("btnCancel"), {347, 17, 82, 26});
    // Neither is the dialog's default button: Enter and Escape close nothing.
    for (QPushButton *button : {btnOk, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The button sets the modal result before its handler runs, so the dialog ends with OK even
    // when storing fails; the failure goes to the application's exception handler.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        setResult(mrOk);
        try {
            btnOkClick();
        } catch (const std::exception &e) {
            HandleException(e);
        }
        done(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TfrmPref::CreatePages()
{
    pgcntrlPref = place(new QTabWidget(this), QStringLiteral("pgcntrlPref"), {0, 0, 446, 329 - 57});

    tbshtHotKey = addPage(pgcntrlPref, QStringLiteral("tbshtHotKey"), QStringLiteral("  Команды меню  "));
    frhtkyHotKey = new TfrHotKey(tbshtHotKey);
    frhtkyHotKey->setObjectName(QStringLiteral("frhtkyHotKey"));
    auto *fill = new QVBoxLayout(tbshtHotKey);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(frhtkyHotKey);

    tbshtServer = addPage(pgcntrlPref, QStringLiteral("tbshtServer"), QStringLiteral("  Подключение  "));
    CreateServerPage();
    tbshtCurrncy = addPage(pgcntrlPref, QStringLiteral("tbshtCurrncy"), QStringLiteral(" Валюта "));
    CreateCurrencyPage();
    tbshtFind = addPage(pgcntrlPref, QStringLiteral("tbshtFind"), QStringLiteral(" Поиск "));
    CreateFindPage();

    // "No page": a blank page behind a tab that is never shown, so that no visible tab is selected;
    // disabled as well, so that Ctrl+Tab passes it by.
    m_noPage = new QWidget;
    const int noPage = pgcntrlPref->addTab(m_noPage, QString());
    pgcntrlPref->setTabVisible(noPage, false);
    pgcntrlPref->setTabEnabled(noPage, false);
}

void TfrmPref::CreateServerPage()
{
    lbSrvrName = makeLabel(tbshtServer, QStringLiteral("lbSrvrName"), {42, 32, 355, 21},
                           QStringLiteral("имя компьютера, на котором установлена база данных"));
    lbSrvrName->setAlignment(Qt::AlignCenter);
    edtSrvrName = place(new QLineEdit(tbshtServer), QStringLiteral("edtSrvrName"), {57, 53, 326, kEditHeight});

    lbConnWarn = makeLabel(tbshtServer, QStringLiteral("lbConnWarn"), {31, 88, 377, 57}, rsConnWarn);
    lbConnHelp = makeLabel(tbshtServer, QStringLiteral("lbConnHelp"), {31, 161, 377, 57}, rsConnHelp);
    for (QLabel *help : {lbConnWarn, lbConnHelp}) {
        help->setWordWrap(true);
        help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        help->setStyleSheet(kNavy);
        help->hide();
    }
}

void TfrmPref::CreateCurrencyPage()
{
    cxlblCurrncy = makeLabel(tbshtCurrncy, QStringLiteral("cxlblCurrncy"), {32, 32, 55, 20}, QStringLiteral("Валюта"));
    // A fixed list: only its items can be chosen.
    cbxCurrncy = place(new QComboBox(tbshtCurrncy), QStringLiteral("cbxCurrncy"), {95, 32, 107, kEditHeight});
    cbxCurrncy->setEditable(false);
    cbxCurrncy->addItem(QString());
}

void TfrmPref::CreateFindPage()
{
    chckbxFind = place(new QCheckBox(QStringLiteral(" \"живой поиск\""), tbshtFind), QStringLiteral("chckbxFind"),
                       {32, 32, 321, kEditHeight});
    chckbxFind->setToolTip(rsLiveFindHint);
    chckbxFind->setChecked(false);

    cxlblDelay = makeLabel(tbshtFind, QStringLiteral("cxlblDelay"), {34, 84, 245, 20},
                           QStringLiteral("время ожидания следующего символа"));
    cxspndtDelay = place(new StepOnlySpinEdit(tbshtFind), QStringLiteral("cxspndtDelay"), {283, 84, 70, kEditHeight});
    cxspndtDelay->setRange(300, 2000);
    cxspndtDelay->setSingleStep(100);
    cxspndtDelay->setValue(500);
    cxlblMs = makeLabel(tbshtFind, QStringLiteral("cxlblMs"), {357, 84, 0, kEditHeight}, QStringLiteral("мс"));
    cxlblMs->resize(cxlblMs->sizeHint().width(), kEditHeight); // level with the delay's text

    // Connected before the stored values are loaded: loading them reports a change like the seller's.
    connect(chckbxFind, &QCheckBox::toggled, this, &TfrmPref::chckbxFindPropertiesEditValueChanged);
    connect(cxspndtDelay, &QSpinBox::valueChanged, this, &TfrmPref::cxspndtDelayPropertiesEditValueChanged);
}

// The current settings into the controls. A stored value that does not convert raises from here,
// so the dialog is not made.
void TfrmPref::LoadSettings()
{
    edtSrvrName->setText(GetServerName());

    cbxCurrncy->clear();
    cbxCurrncy->addItems(NewCurrncy()->GetCurrencyNames());
    // A stored choice the list does not hold shows no item and is kept unless the seller picks one.
    m_storedCurrncy = StrToInt(ReadSetting(kCurrency, kSelCurrncy, QStringLiteral("0")));
    cbxCurrncy->setCurrentIndex(m_storedCurrncy >= 0 && m_storedCurrncy < cbxCurrncy->count() ? m_storedCurrncy : -1);

    // A stored delay outside 300..2000 is shown, stored and sent at the nearest bound.
    cxspndtDelay->setValue(StrToInt(ReadSetting(kFind, kFindDelay, QStringLiteral("500"))));
    chckbxFind->setChecked(StrToBool(ReadSetting(kFind, kLiveFind, QStringLiteral("-1"))));
    cxspndtDelay->setEnabled(chckbxFind->isChecked());

    SetActivePage(0);
}

void TfrmPref::showEvent(QShowEvent *event)
{
    TfrmSkined::showEvent(event);
    if (event->spontaneous())
        return;
    CenterFormOnMainForm(this, frmMain);
}

// --- what the caller sets ---------------------------------------------------------------------------

void TfrmPref::SetActionList(TActionList *ActionList)
{
    FActionList = ActionList;
    FHotKey = NewHotKey();
    BindHotKeys();
}

void TfrmPref::BindHotKeys()
{
    if (!FHotKey)
        return;
    FHotKey->LoadActions(FActionList);
    FHotKey->GetDataSource()->DataSet()->First();
    frhtkyHotKey->grvwHotKey->SetDataSource(FHotKey->GetDataSource());
}

void TfrmPref::SetActivePage(int Index)
{
    pgcntrlPref->setCurrentWidget(Index >= 0 && Index < kPageCount ? pgcntrlPref->widget(Index) : m_noPage);
}

void TfrmPref::SetConnWarning(bool Value)
{
    FConnWarning = Value;
    lbConnWarn->setVisible(Value);
    lbConnHelp->setVisible(Value);
}

// --- OK -----------------------------------------------------------------------------------------------

// A failing step ends the walk: what comes after it is not stored.
void TfrmPref::btnOkClick()
{
    if (FHotKey)
        StoreHotKeys();
    const int currency = cbxCurrncy->currentIndex() >= 0 ? cbxCurrncy->currentIndex() : m_storedCurrncy;
    WriteSetting(kCurrency, kSelCurrncy, QString::number(currency));
    SetServerName(edtSrvrName->text());
}

void TfrmPref::StoreHotKeys()
{
    // A shortcut still in the cell's editor belongs to the row as well.
    frhtkyHotKey->grvwHotKey->PostEditValue();
    FHotKey->GetDataSource()->DataSet()->CheckBrowseMode();
    FHotKey->ApplyShortCuts();
    FHotKey->SaveShortCuts();
}

// --- live search, at once --------------------------------------------------------------------------

void TfrmPref::chckbxFindPropertiesEditValueChanged()
{
    const bool on = chckbxFind->isChecked();
    WriteSetting(kFind, kLiveFind, on ? QStringLiteral("-1") : QStringLiteral("0"));
    cxspndtDelay->setEnabled(on);
    SendCommandArgs(cmdLiveFind, {on});
}

void TfrmPref::cxspndtDelayPropertiesEditValueChanged()
{
    const int delay = cxspndtDelay->value();
    WriteSetting(kFind, kFindDelay, QString::number(delay));
    SendCommandArgs(cmdFindDelay, {delay});
}
