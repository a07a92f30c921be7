// The preferences dialog as a real dialog over the test's own settings file and shortcut file:
// opening for either caller, the stored settings in the controls, live search stored and sent at
// once, OK storing shortcuts, currency and server name in that order, keys that must not close it,
// and the shortcut cell's keys.

#include "MainActions.h"
#include "TestEnv.h"

#include "core/Listener.h"
#include "core/Mediator.h"
#include "core/SkinedForm.h"
#include "core/Utilities.h"
#include "platform/ActionList.h"
#include "platform/Exception.h"
#include "platform/ShortCut.h"
#include "platform/dataset/DataPacket.h"
#include "platform/skin/Skin.h"
#include "platform/widgets/FormSupport.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/HotKeyFrame.h"
#include "windows/Pref.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// Built from the test home, the company folder and the executable's base name, the same path the
// settings functions write to; init deletes it so every test starts from the dialog's design
// values.
QString settingsFile()
{
    return testenv::Home() + QStringLiteral("/.config/Brovendal/") + GetExeBaseName() + QStringLiteral(".conf");
}
// Checked for existence after Cancel to show that only OK writes shortcuts; okFailures makes it a
// folder to make the save fail.
QString hotKeyFile() { return testenv::Home() + QStringLiteral("/.config/Brovendal/Rarazado/HotKey.xml"); }

// Each reader passes "unset" as the default, so a test can tell a key that was never written from
// any written value such as "0" or "-1".
QString currencySetting() { return ReadSetting(QStringLiteral("Currency"), QStringLiteral("SelCurrncy"), QStringLiteral("unset")); }
QString liveFindSetting() { return ReadSetting(QStringLiteral("Find"), QStringLiteral("LiveFind"), QStringLiteral("unset")); }
QString delaySetting() { return ReadSetting(QStringLiteral("Find"), QStringLiteral("FindDelay"), QStringLiteral("unset")); }

// Every command broadcast while it lives, with its arguments.
class ArgsRecorder : public TCustomListener
{
public:
    // Attaching in the constructor and detaching in the destructor limits recording to the
    // object's scope. Copying is deleted because each copy would attach or detach the same
    // listener again.
    ArgsRecorder() { GetMediator()->Attach(this); }
    ~ArgsRecorder() override { GetMediator()->Detach(this); }
    ArgsRecorder(const ArgsRecorder &) = delete;
    ArgsRecorder &operator=(const ArgsRecorder &) = delete;

    // Commands that are not ICommandVarArr are still recorded, with an empty argument array, so
    // their code shows up in the broadcast order.
    void Notify(const ICommandPtr &Command) override
    {
        const auto withArgs = std::dynamic_pointer_cast<ICommandVarArr>(Command);
        sent.append({Command->GetCode(), withArgs ? withArgs->GetArgs() : TVarDynArray()});
    }
    // Pairs of command code and arguments, in the order the mediator delivered them; tests compare
    // its size and its first or last entry.
    QList<std::pair<int, TVarDynArray>> sent;
};

using testenv::MainActions;
using testenv::shortCutText;
using testenv::showActive;

// The saved rows of the shortcut file as name -> shortcut.
QMap<QString, QString> savedShortCuts()
{
    // Keyed by name, so a repeated name keeps its last row and size() counts distinct names; the
    // four-action tests expect exactly 4.
    QMap<QString, QString> rows;
    // Column 0 is read as the action name and column 1 as the shortcut, by position and not by
    // field name.
    const TDataPacket packet = ReadDataPacket(hotKeyFile());
    for (const QVariantList &row : packet.Rows)
        rows.insert(row.value(0).toString(), row.value(1).toString());
    return rows;
}

// The dialog as the window-side listener opens it.
std::unique_ptr<TfrmPref> openPref(MainActions &actions, int page = 0, bool warn = false)
{
    // The action list is set before the dialog is shown or run, so the shortcut grid is already
    // filled when the dialog opens. Page 0 and no warning match what the preferences command
    // passes; opening_data also covers the connection command's 1 and true.
    auto pref = CreateForm<TfrmPref>();
    pref->SetActionList(&actions.list);
    pref->SetActivePage(page);
    pref->SetConnWarning(warn);
    return pref;
}

// Runs the dialog modally and presses a button once its loop runs; the modal result. A dialog the
// button did not close ends after five seconds with -1.
int execPressing(TfrmPref &pref, QPushButton *button, const std::function<void()> &before = {})
{
    // A watchdog. If the pressed button does not end the modal loop, done(-1) ends it, so the test
    // fails on the compared result instead of hanging. Both timers have the dialog as their
    // context, so they are dropped if the dialog is destroyed first.
    QTimer::singleShot(5000, &pref, [&] { pref.done(-1); });
    // A zero-delay timer fires only after exec() has started its event loop, so `before` and the
    // click run inside the modal dialog, as they would for a seller.
    QTimer::singleShot(0, &pref, [&] {
        if (before)
            before();
        testenv::click(button);
    });
    // exec() returns the value passed to done(): the button's modal result, or -1 from the
    // watchdog.
    return pref.exec();
}

// Builds the style option the spin box would use to paint itself, so subControlRect returns the
// same rectangle the style hit-tests, and a click at its centre lands on that arrow.
QPoint spinButtonCentre(QSpinBox *spin, QStyle::SubControl button)
{
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    // Both steps are marked enabled and every subcontrol is requested, so the style lays out both
    // arrows even when the value sits at a bound; the test clicks the up arrow again at 2000 and
    // the down arrow again at 300.
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = spin->hasFrame();
    option.buttonSymbols = spin->buttonSymbols();
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &option, button, spin).center();
}

// The lightness of the darkest pixel of a spin box's text field as drawn: its figures' ink.
int darkestInk(QSpinBox *spin)
{
    // Lets the repaint caused by an enable change run before grab(), so the image shows the
    // current state.
    QCoreApplication::processEvents();
    const QImage image = spin->grab().toImage();
    // The spin box's inner line edit, shrunk by one pixel on every side so that its frame's pixels
    // do not count as ink.
    const QRect field = spin->findChild<QLineEdit *>()->geometry().adjusted(1, 1, -1, -1);
    // Starts at white (255), so a field with no dark pixel at all reports 255.
    int darkest = 255;
    for (int y = field.top(); y <= field.bottom(); ++y)
        for (int x = field.left(); x <= field.right(); ++x)
            darkest = qMin(darkest, QColor(image.pixel(x, y)).lightness());
    return darkest;
}

// The shortcut cell of a row with its editor open.
QLineEdit *openShortCutEditor(TfrmPref &pref, int row)
{
    // The grid inside the dialog's shortcut frame; rows follow the action list order.
    TcxGridDBTableView *view = pref.frhtkyHotKey->grvwHotKey;
    view->setFocus();
    // Moving with arrow keys instead of setting the current row goes through the grid's own
    // navigation, as a seller's keys do. The loops stop once FocusedRow equals the wanted row.
    while (view->FocusedRow() > row)
        QTest::keyClick(view, Qt::Key_Up);
    while (view->FocusedRow() < row)
        QTest::keyClick(view, Qt::Key_Down);
    // F2 opens the in-place editor on the focused cell, which the grid keeps on the shortcut
    // column. The cast yields nullptr when no editor opened or when it is not a QLineEdit, and
    // callers verify that.
    QTest::keyClick(view, Qt::Key_F2);
    return qobject_cast<QLineEdit *>(view->InplaceEditor());
}

// The shortcut cell of the second row with its editor open, holding Alt+F7 for what comes next to
// replace or leave.
QLineEdit *shortCutCellHoldingAltF7(TfrmPref &pref)
{
    // Row 1 is used so that the key tests work away from the first row.
    QLineEdit *editor = openShortCutEditor(pref, 1);
    if (editor)
        QTest::keyClick(editor, Qt::Key_F7, Qt::AltModifier);
    // Returns nullptr unless the cell really shows Alt+F7, so a caller's QVERIFY(editor) also
    // checks that key capture works.
    return editor && editor->text() == QLatin1String("Alt+F7") ? editor : nullptr;
}

} // namespace

// Each slot makes its own dialog, with the settings file and the shortcut folder removed
// beforehand by init.
class TestPref : public QObject
{
    Q_OBJECT
    // The skin on before any dialog is made: in the program the seller box, the first dialog, has
    // switched it on before these open.
    testenv::SkinOn m_skin;

private Q_SLOTS:
    // The mediator must be running before any ArgsRecorder attaches or any dialog broadcasts.
    // These start-ups run once for the whole test case.
    void initTestCase()
    {
        EnsureFormFonts();
        SkinedFormStartup();
        MediatorStartup();
    }
    // Shut down in the reverse order of start-up.
    void cleanupTestCase()
    {
        MediatorShutdown();
        SkinedFormShutdown();
    }
    // Only the Rarazado folder goes, so the settings file's folder stays in place for
    // WriteSetting.
    void init()
    {
        QFile::remove(settingsFile());
        QDir(testenv::Home() + QStringLiteral("/.config/Brovendal/Rarazado")).removeRecursively();
    }

    // The page index and warning flag that each caller passes, with the object name of the page
    // that must be current.
    void opening_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cmdPref") << 0 << false << "tbshtHotKey";
        QTest::newRow("cmdConnectionPref") << 1 << true << "tbshtServer";
    }
    void opening()
    {
        QFETCH(int, page);
        QFETCH(bool, warn);
        QFETCH(QString, shown);
        MainActions actions;
        const auto pref = openPref(actions, page, warn);
        // isVisible on the labels is only true once the dialog is shown, so the warning
        // comparisons need showActive first.
        QVERIFY(showActive(pref.get()));
        QCOMPARE(pref->pgcntrlPref->currentWidget()->objectName(), shown);
        QCOMPARE(pref->lbConnWarn->isVisible(), warn);
        QCOMPARE(pref->lbConnHelp->isVisible(), warn);
        // The dialog is drawn with the skin that the member m_skin switched on.
        QVERIFY(RootLookAndFeel::SkinApplied());
    }

    // Checks the dialog's design values on a dialog that is never shown.
    void design()
    {
        const auto pref = CreateForm<TfrmPref>();
        QCOMPARE(pref->windowTitle(), QStringLiteral("Настройки"));
        // The page control (272 high) and the bottom panel (57 high) fill this height of 329, as
        // layout_data confirms.
        QCOMPARE(pref->size(), QSize(446, 329));
        const QStringList captions{QStringLiteral("  Команды меню  "), QStringLiteral("  Подключение  "),
                                   QStringLiteral(" Валюта "), QStringLiteral(" Поиск ")};
        for (int i = 0; i < captions.size(); ++i) {
            QCOMPARE(pref->pgcntrlPref->tabText(i), captions[i]);
            QVERIFY(pref->pgcntrlPref->isTabVisible(i));
        }
        QCOMPARE(pref->lbConnWarn->text(),
                 QStringLiteral("  Для подключения к базе данных укажите имя компьютера, на котором установлена "
                                "программа \"Vavorazar ozarozod\", и нажмите кнопку \u041E\u041A."));
        QCOMPARE(pref->lbConnHelp->text(),
                 QStringLiteral("  Имя компьютера можно посмотреть так: \"Пуск\" > \"Мой компьютер\" > "
                                "\"Просмотр сведений о системе\" > \"Имя компьютера в сети\""));
        QCOMPARE(pref->chckbxFind->text(), QStringLiteral(" \"живой поиск\""));
        QCOMPARE(pref->chckbxFind->toolTip(), QStringLiteral("позволяет просматривать результаты непосредственно при вводе запроса"));
        QCOMPARE(pref->btnOk->text(), QStringLiteral("OK"));
        QCOMPARE(pref->btnCancel->text(), QStringLiteral("Отмена"));
        // Neither button is default or auto-default, so Return is not turned into an OK click;
        // enterAndEscapeDoNotClose checks this from each control.
        QVERIFY(!pref->btnOk->isDefault() && !pref->btnOk->autoDefault());
        QVERIFY(!pref->btnCancel->isDefault() && !pref->btnCancel->autoDefault());
        // Index 0 is the currency shown when nothing is stored, as storedSettings checks; only
        // index 1's text is checked here.
        QCOMPARE(pref->cbxCurrncy->count(), 2);
        QCOMPARE(pref->cbxCurrncy->itemText(1), QStringLiteral("гривна"));
        QVERIFY(!pref->cbxCurrncy->isEditable());
        // Stored delays are clamped to this range and move in these steps: 5000 shows as 2000, 100
        // as 300, and one up-arrow from 500 gives 600.
        QCOMPARE(pref->cxspndtDelay->minimum(), 300);
        QCOMPARE(pref->cxspndtDelay->maximum(), 2000);
        QCOMPARE(pref->cxspndtDelay->singleStep(), 100);
    }

    // A height of 0 means only the position and width are compared; the control keeps its own
    // height.
    void layout_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry"); // height 0: the control's own
        QTest::newRow("pnlBottom") << "pnlBottom" << QRect(0, 272, 446, 57);
        QTest::newRow("btnOk") << "btnOk" << QRect(247, 17, 82, 26);
        QTest::newRow("btnCancel") << "btnCancel" << QRect(347, 17, 82, 26);
        QTest::newRow("pgcntrlPref") << "pgcntrlPref" << QRect(0, 0, 446, 272);
        QTest::newRow("lbSrvrName") << "lbSrvrName" << QRect(42, 32, 355, 21);
        QTest::newRow("edtSrvrName") << "edtSrvrName" << QRect(57, 53, 326, 0);
        QTest::newRow("lbConnWarn") << "lbConnWarn" << QRect(31, 88, 377, 57);
        QTest::newRow("lbConnHelp") << "lbConnHelp" << QRect(31, 161, 377, 57);
        QTest::newRow("cxlblCurrncy") << "cxlblCurrncy" << QRect(32, 32, 55, 20);
        QTest::newRow("cbxCurrncy") << "cbxCurrncy" << QRect(95, 32, 107, 0);
        QTest::newRow("chckbxFind") << "chckbxFind" << QRect(32, 32, 321, 0);
        QTest::newRow("cxlblDelay") << "cxlblDelay" << QRect(34, 84, 245, 20);
        QTest::newRow("cxspndtDelay") << "cxspndtDelay" << QRect(283, 84, 70, 0);
    }
    void layout()
    {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        const auto pref = CreateForm<TfrmPref>();
        // Geometry is compared after showing, once the layout has placed the widgets.
        QVERIFY(showActive(pref.get()));
        const auto *widget = pref->findChild<QWidget *>(control);
        QVERIFY(widget);
        QCOMPARE(widget->pos(), geometry.topLeft());
        QCOMPARE(widget->width(), geometry.width());
        // A positive height is compared too; a zero height skips that check.
        if (geometry.height() > 0)
            QCOMPARE(widget->height(), geometry.height());
        // The font is checked on each listed control, not only on the dialog.
        QCOMPARE(widget->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(widget->font().pixelSize(), 13);
    }

    // -1 and 4 are one below and one above the four valid page indexes 0 to 3.
    void outOfRangePageLeavesNoPageActive_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        QTest::newRow("4") << 4;
    }
    void outOfRangePageLeavesNoPageActive()
    {
        QFETCH(int, index);
        const auto pref = CreateForm<TfrmPref>();
        // Set before showing, as openPref does.
        pref->SetActivePage(index);
        QVERIFY(showActive(pref.get()));
        const QList<QWidget *> pages{pref->tbshtHotKey, pref->tbshtServer, pref->tbshtCurrncy, pref->tbshtFind};
        // Whatever index the control is left at, it is none of the four pages, and its tab is not
        // visible either.
        QVERIFY(!pages.contains(pref->pgcntrlPref->currentWidget()));
        QVERIFY(!pref->pgcntrlPref->isTabVisible(pref->pgcntrlPref->currentIndex()));
        for (QWidget *page : pages)
            QVERIFY(!page->isVisible());
        // The seller can still pick a page.
        QTabBar *tabs = pref->pgcntrlPref->tabBar();
        // Tab 2 is the currency page; a click on it must select it even from this state.
        testenv::click(tabs, tabs->tabRect(2).center());
        QCOMPARE(pref->pgcntrlPref->currentWidget(), pref->tbshtCurrncy);
        // Ctrl+Tab goes round the four pages only.
        QTest::keyClick(pref->pgcntrlPref, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pref->pgcntrlPref->currentWidget(), pref->tbshtFind);
        QTest::keyClick(pref->pgcntrlPref, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pref->pgcntrlPref->currentWidget(), pref->tbshtHotKey);
    }

    // The stored values reach the controls; the loaded ones that differ from the design (box off,
    // 500 ms) are reported like the seller's changes: stored again and sent.
    void storedSettings_data()
    {
        // An empty value is not written, so the dialog loads its own default for that key.
        QTest::addColumn<QString>("liveFind"); // empty: not stored
        QTest::addColumn<QString>("delay");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("shownDelay");
        // The broadcasts as "code:first argument", separated by blanks, in the order they were
        // sent.
        QTest::addColumn<QString>("sent");
        // The "defaults" row has nothing stored: the box loads checked and the delay 500. Only the
        // box differs from the design, so one command carrying true goes out, and LiveFind is then
        // stored as "-1". The "on, 300" row differs in both: the delay is sent first, then the
        // box.
        QTest::newRow("defaults") << "" << "" << true << 500 << "35:true";
        QTest::newRow("off, 1200") << "0" << "1200" << false << 1200 << "36:1200";
        QTest::newRow("on, 300") << "-1" << "300" << true << 300 << "36:300 35:true";
        // A stored value out of range is shown clamped, 5000 as 2000 and 100 as 300. The clamped
        // value is what gets sent and stored again, as the delaySetting check shows.
        QTest::newRow("delay above the range") << "0" << "5000" << false << 2000 << "36:2000";
        QTest::newRow("delay below the range") << "0" << "100" << false << 300 << "36:300";
    }
    void storedSettings()
    {
        QFETCH(QString, liveFind);
        QFETCH(QString, delay);
        QFETCH(bool, checked);
        QFETCH(int, shownDelay);
        QFETCH(QString, sent);
        if (!liveFind.isEmpty())
            WriteSetting(QStringLiteral("Find"), QStringLiteral("LiveFind"), liveFind);
        if (!delay.isEmpty())
            WriteSetting(QStringLiteral("Find"), QStringLiteral("FindDelay"), delay);
        // The recorder is attached before the form is made, so broadcasts from the constructor are
        // captured.
        ArgsRecorder recorder;
        const auto pref = CreateForm<TfrmPref>();
        QCOMPARE(pref->chckbxFind->isChecked(), checked);
        QCOMPARE(pref->cxspndtDelay->value(), shownDelay);
        QCOMPARE(pref->cxspndtDelay->isEnabled(), checked);
        QCOMPARE(pref->cbxCurrncy->currentText(), QStringLiteral("рубль"));
        QCOMPARE(pref->pgcntrlPref->currentWidget(), pref->tbshtHotKey);
        QStringList got;
        // Only each command's first argument is compared.
        for (const auto &[code, args] : recorder.sent)
            got << QStringLiteral("%1:%2").arg(code).arg(args.value(0).toString());
        QCOMPARE(got.join(QLatin1Char(' ')), sent);
        // With nothing stored, the loaded checked box differs from the design and is written back
        // as "-1". A delay equal to the design's 500 is not written and stays "unset".
        QCOMPARE(liveFindSetting(), liveFind.isEmpty() ? QStringLiteral("-1") : liveFind);
        QCOMPARE(delaySetting(), delay.isEmpty() ? QStringLiteral("unset") : QString::number(shownDelay));
    }

    // A stored value that cannot be converted makes the constructor throw; each row gives the key,
    // the bad text and the exact message.
    void conversionErrorsLeaveTheConstructor_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("ident");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        QTest::newRow("SelCurrncy") << "Currency" << "SelCurrncy" << "rub" << "'rub' - неверное целое значение";
        QTest::newRow("FindDelay") << "Find" << "FindDelay" << "0,5" << "'0,5' - неверное целое значение";
        QTest::newRow("LiveFind") << "Find" << "LiveFind" << "да" << "'да' не является верным логическим значением";
    }
    void conversionErrorsLeaveTheConstructor()
    {
        QFETCH(QString, section);
        QFETCH(QString, ident);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        WriteSetting(section, ident, stored);
        // Only EConvertError is caught, so any other exception escapes and fails the test; a
        // constructor that returns reaches QFAIL.
        try {
            CreateForm<TfrmPref>();
            QFAIL("no conversion error");
        } catch (const EConvertError &e) {
            QCOMPARE(e.Message(), message);
        }
    }

    // With live search off the delay's editor is disabled, and the seller sees it: with the skin on
    // its figures are drawn much lighter than when it is enabled.
    void disabledDelayLooksDisabled()
    {
        const auto pref = CreateForm<TfrmPref>();
        // Page 3 is the search page; it must be current so the spin box is painted before the
        // grab.
        pref->SetActivePage(3);
        QVERIFY(showActive(pref.get()));
        QVERIFY(RootLookAndFeel::SkinApplied());
        QSpinBox *spin = pref->cxspndtDelay;
        QVERIFY(spin->isEnabled());
        const int enabled = darkestInk(spin);
        // Clicked at x = 8, vertically centred, which lands on the box's indicator and not on its
        // text.
        testenv::click(pref->chckbxFind, QPoint(8, pref->chckbxFind->height() / 2));
        QVERIFY(!spin->isEnabled());
        const int disabled = darkestInk(spin);
        // The enabled figures must be dark (lightness under 90), and the disabled ones at least 60
        // lighter: with an enabled value of 40, the disabled one must be 100 or more.
        QVERIFY2(enabled < 90, qPrintable(QString::number(enabled)));
        QVERIFY2(disabled - enabled >= 60, qPrintable(QStringLiteral("enabled %1, disabled %2").arg(enabled).arg(disabled)));
    }

    // Cancel keeps the live-search change and stores nothing else.
    void uncheckingLiveFindThenCancelKeepsItOff()
    {
        // Stored before opening, so the edit starts with "shop" and the check below shows that
        // Cancel does not store the typed "other".
        SetServerName(QStringLiteral("shop"));
        MainActions actions;
        const auto pref = openPref(actions);
        // Attached after openPref, so broadcasts from the constructor (with nothing stored, it
        // sends live search on) are not counted; the single entry is the checkbox click.
        ArgsRecorder recorder;
        // Changes to the server name, the currency and the live-search box all happen inside the
        // modal loop before Cancel is pressed.
        const int result = execPressing(*pref, pref->btnCancel, [&] {
            pref->edtSrvrName->setText(QStringLiteral("other"));
            pref->cbxCurrncy->setCurrentIndex(1);
            pref->SetActivePage(3);
            testenv::click(pref->chckbxFind, QPoint(8, pref->chckbxFind->height() / 2));
            QVERIFY(!pref->cxspndtDelay->isEnabled());
        });
        QCOMPARE(result, int(mrCancel));
        // "0" was written when the box was clicked, and Cancel does not undo it.
        QCOMPARE(liveFindSetting(), QStringLiteral("0"));
        QCOMPARE(recorder.sent.size(), 1);
        QCOMPARE(recorder.sent[0].first, int(cmdLiveFind));
        QCOMPARE(recorder.sent[0].second, TVarDynArray{false});
        // The currency is still unset, the server name is still "shop" and no shortcut file
        // exists: Cancel writes none of these.
        QCOMPARE(currencySetting(), QStringLiteral("unset"));
        QCOMPARE(GetServerName(), QStringLiteral("shop"));
        QVERIFY(!QFileInfo::exists(hotKeyFile()));
    }

    // Each click stores and sends the new delay at once; the bounds hold.
    void spinButtonsStepAndStop()
    {
        // 1900 is one step below the maximum: the first up-click reaches 2000 and the second stays
        // there.
        WriteSetting(QStringLiteral("Find"), QStringLiteral("FindDelay"), QStringLiteral("1900"));
        const auto pref = CreateForm<TfrmPref>();
        pref->SetActivePage(3);
        QVERIFY(showActive(pref.get()));
        QSpinBox *spin = pref->cxspndtDelay;
        // Attached after the first form was made, so that form's constructor broadcast of 1900 is
        // not recorded.
        ArgsRecorder recorder;
        // Each click must change the shown value and the stored setting at once, without OK.
        const auto click = [&](QStyle::SubControl button, int expected) {
            testenv::click(spin, spinButtonCentre(spin, button));
            QCOMPARE(spin->value(), expected);
            QCOMPARE(delaySetting(), QString::number(expected));
        };
        click(QStyle::SC_SpinBoxUp, 2000);
        click(QStyle::SC_SpinBoxUp, 2000);
        // The second click at the maximum neither changes the value nor sends anything, so only
        // one command was recorded.
        QCOMPARE(recorder.sent.size(), 1);
        QCOMPARE(recorder.sent[0].first, int(cmdFindDelay));
        QCOMPARE(recorder.sent[0].second, TVarDynArray{2000});

        // 400 goes down to 300 and then stays there. This form's constructor broadcast of 400 is
        // recorded, so only the last entry is compared.
        WriteSetting(QStringLiteral("Find"), QStringLiteral("FindDelay"), QStringLiteral("400"));
        const auto again = CreateForm<TfrmPref>();
        again->SetActivePage(3);
        QVERIFY(showActive(again.get()));
        spin = again->cxspndtDelay;
        click(QStyle::SC_SpinBoxDown, 300);
        click(QStyle::SC_SpinBoxDown, 300);
        QCOMPARE(recorder.sent.last().second, TVarDynArray{300});
    }

    // Keys step the delay; typed digits change nothing.
    void spinKeys()
    {
        // Nothing is stored, so the spin box starts at 500.
        const auto pref = CreateForm<TfrmPref>();
        pref->SetActivePage(3);
        QVERIFY(showActive(pref.get()));
        QSpinBox *spin = pref->cxspndtDelay;
        spin->setFocus();
        // Up adds one step of 100 to give 600. PageUp then also moves a single step, to 700, and
        // PageDown and Down bring the value back to 500.
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 600);
        QTest::keyClick(spin, Qt::Key_PageUp);
        QCOMPARE(spin->value(), 700);
        QTest::keyClick(spin, Qt::Key_PageDown);
        QTest::keyClick(spin, Qt::Key_Down);
        QCOMPARE(spin->value(), 500);
        // A typed digit and a Backspace leave both the value and the text as they were.
        QTest::keyClicks(spin, QStringLiteral("1"));
        QTest::keyClick(spin, Qt::Key_Backspace);
        QCOMPARE(spin->value(), 500);
        QCOMPARE(spin->text(), QStringLiteral("500"));
        // The last key step already stored 500; no OK is needed.
        QCOMPARE(delaySetting(), QStringLiteral("500"));
    }

    void enterAndEscapeDoNotClose()
    {
        const auto pref = CreateForm<TfrmPref>();
        pref->SetActivePage(1);
        QVERIFY(showActive(pref.get()));
        // Return, keypad Enter and Escape are sent to the server edit and to each button while it
        // has the focus; after each widget the dialog must still be open.
        for (QWidget *focus : std::initializer_list<QWidget *>{pref->edtSrvrName, pref->btnOk, pref->btnCancel}) {
            focus->setFocus();
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(focus, key);
            QVERIFY2(pref->isVisible(), qPrintable(focus->objectName()));
        }
        // mrNone and the still-empty server name show that none of these keys ran OK's storing or
        // Cancel.
        QCOMPARE(pref->result(), int(mrNone));
        QCOMPARE(GetServerName(), QString());
    }

    void okStoresCurrencyAndServerName_data()
    {
        // Empty: nothing is stored before opening.
        QTest::addColumn<QString>("storedCurrency"); // empty: not stored
        // -1: the combo box shows no item.
        QTest::addColumn<int>("shownCurrency");
        QTest::addColumn<int>("picked"); // -1: nothing picked
        QTest::addColumn<QString>("typedServer");
        QTest::addColumn<QString>("writtenCurrency");
        // "unchanged": nothing stored and nothing picked, yet OK writes index "0", the shown item.
        QTest::newRow("unchanged") << "" << 0 << -1 << "shop" << "0";
        // The server name is stored with its surrounding blanks, just as typed.
        QTest::newRow("hryvnia, blanks kept") << "0" << 0 << 1 << " srv:2110 " << "1";
        QTest::newRow("empty server name") << "1" << 1 << 0 << "" << "0";
        // A stored index outside the list shows no item, and OK writes the stored "5" back
        // unchanged unless another item is picked, as in the "-3" row.
        QTest::newRow("unknown currency kept") << "5" << -1 << -1 << "shop" << "5";
        QTest::newRow("unknown currency replaced") << "-3" << -1 << 1 << "shop" << "1";
    }
    void okStoresCurrencyAndServerName()
    {
        QFETCH(QString, storedCurrency);
        QFETCH(int, shownCurrency);
        QFETCH(int, picked);
        QFETCH(QString, typedServer);
        QFETCH(QString, writtenCurrency);
        // Set before opening, so the edit starts with "shop" and the typed value must replace it.
        SetServerName(QStringLiteral("shop"));
        if (!storedCurrency.isEmpty())
            WriteSetting(QStringLiteral("Currency"), QStringLiteral("SelCurrncy"), storedCurrency);
        MainActions actions;
        const auto pref = openPref(actions);
        QCOMPARE(pref->edtSrvrName->text(), QStringLiteral("shop"));
        QCOMPARE(pref->cbxCurrncy->currentIndex(), shownCurrency);
        const int result = execPressing(*pref, pref->btnOk, [&] {
            if (picked >= 0)
                pref->cbxCurrncy->setCurrentIndex(picked);
            pref->edtSrvrName->setText(typedServer);
        });
        QCOMPARE(result, int(mrOk));
        QCOMPARE(currencySetting(), writtenCurrency);
        QCOMPARE(GetServerName(), typedServer);
        // OK writes a row for every one of the four actions even when no shortcut was typed.
        QCOMPARE(savedShortCuts().size(), 4);
    }

    // A failing step ends OK's work there; the dialog still ends with OK and the failure is shown.
    void okFailures_data()
    {
        // True makes the shortcut save fail; false makes the settings file fail.
        QTest::addColumn<bool>("shortCutsFail"); // else the settings file fails
        QTest::newRow("shortcut file") << true;
        QTest::newRow("settings file") << false;
    }
    void okFailures()
    {
        QFETCH(bool, shortCutsFail);
        SetServerName(QStringLiteral("shop"));
        MainActions actions;
        const auto pref = openPref(actions);
        if (shortCutsFail) {
            // A folder standing at the file's own path makes the shortcut save fail.
            QVERIFY(QDir().mkpath(hotKeyFile())); // a folder where the file should go
        } else {
            QFile file(settingsFile());
            // Appending a line that is not a setting makes the first settings write fail; the
            // message names SelCurrncy, so the currency is that write.
            QVERIFY(file.open(QIODevice::Append));
            file.write("not a setting\n");
        }
        // Records message boxes in place of showing them, so the modal run is not blocked by one.
        testenv::BoxRecorder boxes;
        const int result = execPressing(*pref, pref->btnOk, [&] {
            pref->cbxCurrncy->setCurrentIndex(1);
            pref->edtSrvrName->setText(QStringLiteral("other"));
        });
        QCOMPARE(result, int(mrOk));
        // Exactly one box, with the critical icon: the first failure stops the rest of OK's steps.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        // The shortcuts come first: written unless they failed themselves.
        QCOMPARE(QFileInfo(hotKeyFile()).isFile(), !shortCutsFail);
        // The shortcut save comes first, so its failure leaves the currency unset and the server
        // name as "shop".
        if (shortCutsFail) {
            QCOMPARE(currencySetting(), QStringLiteral("unset"));
            QCOMPARE(GetServerName(), QStringLiteral("shop"));
        } else {
            QVERIFY2(boxes.boxes[0].text.contains(QLatin1String("SelCurrncy")), qPrintable(boxes.boxes[0].text));
            QFile file(settingsFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // With the currency write failing first, the server name "other" never reaches the
            // file.
            QVERIFY(!file.readAll().contains("other"));
        }
    }

    void shortCutGrid()
    {
        MainActions actions;
        const auto pref = openPref(actions);
        QVERIFY(showActive(pref.get()));
        const TfrHotKey *frame = pref->frhtkyHotKey;
        TcxGridDBTableView *view = frame->grvwHotKey;
        QCOMPARE(view->RecordCount(), 4);
        // Row 0 shows the first action's caption.
        QCOMPARE(view->RowValue(0, frame->colActname).toString(), QStringLiteral("Новая продажа"));
        QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("команда"));
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("сочетание клавиш"));
        // Only the shortcut cell takes the focus, even when the caption is clicked.
        QCOMPARE(view->FocusedColumn(), frame->colShortCut);
        // A click on the caption column of row 2 moves to that row, but the focus stays in the
        // shortcut column.
        testenv::click(view->viewport(), view->visualRect(view->model()->index(2, 0)).center());
        QCOMPARE(view->FocusedRow(), 2);
        QCOMPARE(view->FocusedColumn(), frame->colShortCut);
        // The columns share the width 50 to 30.
        const double ratio = double(view->columnWidth(0)) / view->columnWidth(1);
        QVERIFY2(std::abs(ratio - 50.0 / 30.0) < 0.05, qPrintable(QString::number(ratio)));
        QCOMPARE(view->columnWidth(0) + view->columnWidth(1), view->viewport()->width());
    }

    // Every key above Backspace becomes the shortcut it makes, in the editor and in the row at once,
    // in place of whatever the cell held: a key without a code or a name gives the empty text and
    // types nothing.
    void shortCutKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // A null string lets QTest make the event's text; any other value is sent as the text the
        // platform would give with the key.
        QTest::addColumn<QString>("carried"); // the key's character as the platform gives it; null: QTest's own
        QTest::addColumn<QString>("text");
        const Qt::KeyboardModifiers none;
        QTest::newRow("Ctrl+N") << int(Qt::Key_N) << Qt::KeyboardModifiers(Qt::ControlModifier) << QString() << "Ctrl+N";
        QTest::newRow("n") << int(Qt::Key_N) << none << QString() << "N";
        QTest::newRow("Shift+Ctrl+Alt+F12") << int(Qt::Key_F12)
                                            << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)
                                            << QString() << "Shift+Ctrl+Alt+F12";
        QTest::newRow("Del") << int(Qt::Key_Delete) << none << QString() << "Del";
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << QString() << "Enter";
        QTest::newRow("Esc") << int(Qt::Key_Escape) << none << QString() << "Esc";
        QTest::newRow("Down") << int(Qt::Key_Down) << none << QString() << "Down";
        QTest::newRow("keypad 5") << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::KeypadModifier) << QString() << "5";
        // A lone modifier gives its modifier prefix plus its own key name.
        QTest::newRow("lone Ctrl") << int(Qt::Key_Control) << none << QString() << "Ctrl+Ctrl";
        QTest::newRow("Menu") << int(Qt::Key_Menu) << none << QString() << "Menu";
        // These keys with their characters produce no shortcut name, so the cell becomes empty and
        // Alt+F7 is gone.
        QTest::newRow("é of a French layout") << int(Qt::Key_Eacute) << none << "é" << "";
        QTest::newRow("Ctrl+ß of a German layout") << int(Qt::Key_ssharp) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                                   << "ß" << "";
        // Key code 0x0490 with its character gives the text "\\", and "Ctrl+\\" with Ctrl held and
        // the control character carried.
        QTest::newRow("Ґ of the Ukrainian layout: its key") << 0x0490 << none << "ґ" << "\\";
        QTest::newRow("Ctrl+Ґ") << 0x0490 << Qt::KeyboardModifiers(Qt::ControlModifier) << "\x1c" << "Ctrl+\\";
        // Key code 0 with a character gives the empty text; the character is not typed.
        QTest::newRow("a key the platform gives no code") << 0 << none << "ä" << "";
    }
    void shortCutKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, carried);
        QFETCH(QString, text);
        MainActions actions;
        const auto pref = openPref(actions);
        QVERIFY(showActive(pref.get()));
        TcxGridDBTableView *view = pref->frhtkyHotKey->grvwHotKey;
        QLineEdit *editor = shortCutCellHoldingAltF7(*pref);
        QVERIFY(editor);
        // keyClick builds the event's text itself; sendKeyEvent carries exactly the character in
        // `carried`.
        if (carried.isNull())
            QTest::keyClick(editor, Qt::Key(key), modifiers);
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key(key), carried, modifiers);
        // The same editor still open and row 1 still focused show that even Enter, Esc and Down
        // were taken as shortcuts, not as grid navigation or closing.
        QCOMPARE(view->InplaceEditor(), editor); // the key did nothing else
        QCOMPARE(view->FocusedRow(), 1);
        QCOMPARE(editor->text(), text);
        // The row's value equals the editor's text at once, without the editor being posted.
        QCOMPARE(view->RowValue(1, pref->frhtkyHotKey->colShortCut).toString(), text);
    }

    // Only keys reach the shortcut cell: the Menu key's menu, which the platform raises before the
    // key press, does not open (the key press then gives its name), nor does a character composed
    // by an input method get in. A right click still opens the edit menu.
    void onlyKeysReachTheShortCutCell_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<bool>("menuOpens");
        QTest::addColumn<QString>("text");
        // The Menu key's context menu must not open, and its key press then becomes the text
        // "Menu".
        QTest::newRow("Menu key") << int(QEvent::ContextMenu) << false << "Menu";
        // A right click opens the edit menu and leaves the text Alt+F7.
        QTest::newRow("right click") << int(QEvent::MouseButtonPress) << true << "Alt+F7";
        // A committed input-method string must not reach the text.
        QTest::newRow("composed character") << int(QEvent::InputMethod) << false << "Alt+F7";
    }
    void onlyKeysReachTheShortCutCell()
    {
        QFETCH(int, event);
        QFETCH(bool, menuOpens);
        QFETCH(QString, text);
        MainActions actions;
        const auto pref = openPref(actions);
        QVERIFY(showActive(pref.get()));
        TcxGridDBTableView *view = pref->frhtkyHotKey->grvwHotKey;
        QLineEdit *editor = shortCutCellHoldingAltF7(*pref);
        QVERIFY(editor);

        // A menu runs its own loop until something closes it: look for one a moment later.
        bool looked = false, opened = false;
        // sendEvent on a context menu does not return until the menu's own loop ends, so this
        // timer, 200 ms later, records whether a popup is up and closes it to let the test go on.
        QTimer::singleShot(200, editor, [&] {
            if (QWidget *menu = QApplication::activePopupWidget()) {
                opened = true;
                menu->close();
            }
            looked = true;
        });
        const QPoint centre = editor->rect().center();
        if (event == QEvent::InputMethod) {
            QInputMethodEvent composed;
            composed.setCommitString(QStringLiteral("é"));
            // The é is committed through an input-method event, not a key event.
            QCoreApplication::sendEvent(editor, &composed);
        } else {
            // The Keyboard reason is what the Menu key raises; Mouse stands for the right click.
            // Both are aimed at the editor's centre.
            const auto reason = event == QEvent::ContextMenu ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse;
            QContextMenuEvent menu(reason, centre, editor->mapToGlobal(centre));
            QCoreApplication::sendEvent(editor, &menu);
        }
        // Waits until the timer has run, so that "opened" is settled even when no menu opened and
        // sendEvent returned at once.
        QTRY_VERIFY(looked);
        QCOMPARE(opened, menuOpens);
        // Only after the refused menu does the Menu key's own press arrive, and it must give the
        // text "Menu".
        if (event == QEvent::ContextMenu)
            QTest::keyClick(editor, Qt::Key_Menu);
        QCOMPARE(view->InplaceEditor(), editor);
        QCOMPARE(editor->text(), text);
        QCOMPARE(view->RowValue(1, pref->frhtkyHotKey->colShortCut).toString(), text);
    }

    // Backspace edits the text as usual; the row has it when the editor's value is posted.
    void backspaceEdits()
    {
        MainActions actions;
        const auto pref = openPref(actions);
        QVERIFY(showActive(pref.get()));
        TcxGridDBTableView *view = pref->frhtkyHotKey->grvwHotKey;
        QLineEdit *editor = openShortCutEditor(*pref, 0);
        QVERIFY(editor);
        // Ctrl+F12 is captured as a whole, and two Backspaces then delete characters: the editor
        // shows "Ctrl+F" while the row still holds the captured "Ctrl+F12".
        QTest::keyClick(editor, Qt::Key_F12, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(editor->text(), QStringLiteral("Ctrl+F"));
        QCOMPARE(view->RowValue(0, pref->frhtkyHotKey->colShortCut).toString(), QStringLiteral("Ctrl+F12"));
    }

    // What the seller typed reaches the actions and the file at OK, whether the editor's value or
    // the row was posted or not; Cancel drops it.
    void okSavesTypedShortCuts_data()
    {
        QTest::addColumn<int>("row");
        // Only the first combination is pressed; an empty sequence means no key is pressed.
        QTest::addColumn<QKeySequence>("typed"); // empty: nothing typed
        // Backspaces pressed after the typed key, as plain edits of the text.
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("saved");
        QTest::newRow("typed, row not posted") << 0 << QKeySequence(QStringLiteral("Ctrl+N")) << 0 << true << "Ctrl+N";
        QTest::newRow("edited, value not posted") << 0 << QKeySequence(QStringLiteral("Ctrl+F12")) << 2 << true << "Ctrl+F";
        // Row 2 starts with F9, so three Backspaces empty it and OK saves the empty text.
        QTest::newRow("emptied") << 2 << QKeySequence() << 3 << true << "";
        QTest::newRow("cancelled") << 0 << QKeySequence(QStringLiteral("Ctrl+N")) << 0 << false << "";
    }
    void okSavesTypedShortCuts()
    {
        QFETCH(int, row);
        QFETCH(QKeySequence, typed);
        QFETCH(int, backspaces);
        QFETCH(bool, ok);
        QFETCH(QString, saved);
        MainActions actions;
        // F9 on the row-2 action, so "emptied" and "cancelled" have a shortcut to remove or keep.
        actions.actPay->setShortcut(QKeySequence(Qt::Key_F9));
        const auto pref = openPref(actions);
        QVERIFY(showActive(pref.get()));
        QLineEdit *editor = openShortCutEditor(*pref, row);
        QVERIFY(editor);
        if (!typed.isEmpty())
            QTest::keyClick(editor, typed[0].key(), typed[0].keyboardModifiers());
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(editor, Qt::Key_Backspace);
        // The dialog is only shown, not run with exec(); the click still sets result().
        testenv::click(ok ? pref->btnOk : pref->btnCancel);
        QCOMPARE(pref->result(), ok ? int(mrOk) : int(mrCancel));
        QAction *action = actions.list.Actions(row);
        // After Cancel, each action keeps what it had: F9 for row 2, nothing for the others.
        QCOMPARE(shortCutText(action), ok ? saved : (row == 2 ? QStringLiteral("F9") : QString()));
        if (!ok) {
            QVERIFY(!QFileInfo::exists(hotKeyFile()));
            return;
        }
        const QMap<QString, QString> rows = savedShortCuts();
        // "absent" tells a missing row apart from one saved with an empty shortcut.
        QCOMPARE(rows.value(action->objectName(), QStringLiteral("absent")), saved);
        QCOMPARE(rows.size(), 4);
    }

    // After a click into a shortcut cell, typed into or not, the first click on a button closes the
    // dialog: the cell's edit ends without taking the focus from the pressed button. OK keeps what
    // was typed, Cancel drops it.
    void firstClickAfterAShortCutCell_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("ok");
        QTest::newRow("typed, OK") << true << true;
        QTest::newRow("nothing typed, OK") << false << true;
        QTest::newRow("typed, Cancel") << true << false;
        QTest::newRow("nothing typed, Cancel") << false << false;
    }
    void firstClickAfterAShortCutCell()
    {
        QFETCH(bool, typed);
        QFETCH(bool, ok);
        MainActions actions;
        const auto pref = openPref(actions);
        QVERIFY(showActive(pref.get()));
        TcxGridDBTableView *view = pref->frhtkyHotKey->grvwHotKey;
        // One click on row 1's shortcut column must open the in-place editor and give it the
        // focus.
        testenv::click(view->viewport(), view->visualRect(view->model()->index(1, 1)).center());
        auto *editor = qobject_cast<QLineEdit *>(view->InplaceEditor());
        QVERIFY(editor);
        QVERIFY(editor->hasFocus());
        if (typed)
            QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
        testenv::click(ok ? pref->btnOk : pref->btnCancel);
        // The dialog is hidden after this first click; the cell's edit ended without taking the
        // click.
        QVERIFY(!pref->isVisible());
        QCOMPARE(pref->result(), ok ? int(mrOk) : int(mrCancel));
        QAction *action = actions.list.Actions(1);
        QCOMPARE(shortCutText(action), typed && ok ? QStringLiteral("Ctrl+N") : QString());
        if (!ok) {
            QVERIFY(!QFileInfo::exists(hotKeyFile()));
            return;
        }
        // OK writes the typed text, or an empty shortcut when nothing was typed; the row must not
        // be absent.
        QCOMPARE(savedShortCuts().value(action->objectName(), QStringLiteral("absent")),
                 typed ? QStringLiteral("Ctrl+N") : QString());
    }

    // RARAZADO_DIALOG_SHOTS=DIR: a picture of each page, with the connection help shown, and of the
    // search page with live search off (run under Xvfb).
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("RARAZADO_DIALOG_SHOTS");
        // Without the variable, the test is skipped, not failed.
        if (folder.isEmpty())
            QSKIP("RARAZADO_DIALOG_SHOTS is not set");
        QVERIFY(QDir().mkpath(folder));
        // Written straight into the settings so the connection page shows a server name.
        WriteSetting(QStringLiteral("Connect"), QStringLiteral("ServerName"), QStringLiteral("127.0.0.1:2110"));
        MainActions actions;
        // Two shortcuts, so the shortcut page picture shows filled cells next to empty ones.
        actions.actNewSale->setShortcut(QKeySequence(Qt::Key_F2));
        actions.actPay->setShortcut(QKeySequence(Qt::Key_F9));
        const QStringList names{QStringLiteral("hotkeys"), QStringLiteral("connection"), QStringLiteral("currency"),
                                QStringLiteral("find")};
        for (int page = 0; page < names.size(); ++page) {
            // The warning and help labels are shown only for the connection page.
            const auto pref = openPref(actions, page, page == 1);
            QVERIFY(showActive(pref.get()));
            // A short wait lets painting settle before the grab.
            QTest::qWait(50);
            const QString file = QDir(folder).filePath(QStringLiteral("pref-") + names[page] + QStringLiteral(".png"));
            QVERIFY2(pref->grab().save(file, "PNG"), qPrintable(file));
            // Only the shortcut page also gets a second picture with row 1's editor open, holding
            // Ctrl+N.
            if (page != 0)
                continue;
            QLineEdit *editor = openShortCutEditor(*pref, 1);
            QVERIFY(editor);
            QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
            QTest::qWait(50);
            const QString editing = QDir(folder).filePath(QStringLiteral("pref-hotkeys-editing.png"));
            QVERIFY2(pref->grab().save(editing, "PNG"), qPrintable(editing));
        }
        // The search page with live search off: the delay's editor drawn disabled.
        const auto off = openPref(actions, 3, false);
        QVERIFY(showActive(off.get()));
        // Unchecking live search, clicked at x = 8 like the other tests, disables the delay's
        // editor before the picture.
        testenv::click(off->chckbxFind, QPoint(8, off->chckbxFind->height() / 2));
        QTest::qWait(50);
        const QString file = QDir(folder).filePath(QStringLiteral("pref-find-off.png"));
        QVERIFY2(off->grab().save(file, "PNG"), qPrintable(file));
    }
};

RZ_TEST_MAIN(TestPref)
#include "tst_pref.moc"
