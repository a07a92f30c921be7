// A till for end-to-end tests: the workstation program itself, started and ended as the seller's is,
// with a line of commands on standard input in place of the seller's hands. It types, presses keys,
// clicks rows, runs actions and closes the window as he does; message boxes and dialogs are the real
// ones, answered with keys like every other window. What it sees goes to standard output as lines
// beginning with "@ ":
//   @ ready                       the main window's start has run
//   @ modal NAME TITLE|TEXT       a modal window became active (a message box's NAME is QMessageBox)
//   @ modal none                  none is active any more
//   @ started PROGRAM             the program would start a new instance of itself (not started)
//   @ done N                      command N (counted from 1) returned
//   @ error N WHY                 command N could not be run
// and the answers of the reading commands before their "done".
//
// Commands (one a line):
//   keys TEXT          each character a key press into the focused widget (an open drop-down list
//                      takes the keys, as the window system gives them to it, in this and the next two)
//   key SEQUENCE       a key with its modifiers, as "Return", "Escape", "F9", "Ctrl+Del"
//   type MS TEXT       each character a key press into the widget that has the focus at that moment,
//                      "|" an Enter, MS milliseconds apart with the program running in between, as a
//                      quick seller or a scanner types
//   action NAME        runs an action of the main window (a click on its ribbon button)
//   click NAME         a click on a widget of the active window (a dialog's button)
//   answer BUTTON      a click on a button of the message box shown: Ok, Yes, No, Cancel
//   clickrow VIEW ROW  a click on a row of a grid view (grvwSales, grvwDetails, grvwFind)
//   close              the window manager's close request
//   fire NAME MS       MS milliseconds later the program's timer of that name (FGoodsTimer,
//                      FSalesTimer, FFindTimer...) times out once, as when its interval has passed,
//                      whatever runs then (a "type" sent after it); its interval stays as it is
//   rows               "@ row I|CODE|NAME|QUANTITY|PRICE|SUM" for each goods row shown
//   sales              "@ sale I|DONE|KIND|FOCUSED" for each document shown, FOCUSED 1 on the focused one
//   footer             "@ footer FIELD=VALUE|..." for each footer figure of the goods rows, then
//                      "@ footer cash=VALUE": the day's cash total under the documents
//   focus              "@ focus NAME EDITING CAPTION": the focused widget, whether a cell is edited
//   text NAME          "@ text VALUE": the text of a widget of the active window
//   set NAME TEXT      puts the text into a text box of the active window, even on a hidden page
//   shot FILE          saves a picture of the active window as PNG, for a person to look at

#include "Program.h"
#include "TestEnv.h"

#include "data/MidasData.h"

#include "platform/widgets/CurrencyEdit.h"
#include "platform/widgets/grid/GridModel.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/Main.h"
#include "windows/MainGUIListener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(QStringLiteral("@ ") + line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1String("\\n")).remove(QLatin1Char('\r')); }

QWidget *activeWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return frmMain;
}

// A widget of the active window by its name, of the wanted class; none when there is no such one.
template <class Widget = QWidget>
Widget *inActiveWindow(const QString &name)
{
    QWidget *window = activeWindow();
    return window ? window->findChild<Widget *>(name) : nullptr;
}

QString textOf(QWidget *widget)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *currency = qobject_cast<TcxCurrencyEdit *>(widget)) {
        if (auto *edit = currency->findChild<QLineEdit *>())
            return edit->text();
    }
    return widget->windowTitle();
}

// Where a key goes: an open popup (a drop-down list) takes the keyboard, as the window system gives
// it the keys; else the focused widget.
QWidget *keyTarget()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::focusWidget();
}

// A timer of the main window or of the data object by its name.
QTimer *timerNamed(const QString &name)
{
    if (QTimer *timer = frmMain ? frmMain->findChild<QTimer *>(name) : nullptr)
        return timer;
    const std::shared_ptr<TMidasData> data = std::dynamic_pointer_cast<TMidasData>(GetTerminalData());
    return data ? data->findChild<QTimer *>(name) : nullptr;
}

class Driver : public QObject
{
public:
    Driver() : QObject(qApp)
    {
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
        auto *watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [this] { watchWindows(); });
        watch->start(20);
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) { // the test has gone: nobody will answer a dialog any more
            m_input->setEnabled(false);
            return;
        }
        m_pending.append(buffer, n);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
            const int number = ++m_commands;
            // Each command runs from the event loop on its own, so one that opens a modal window
            // leaves the next ones free to answer it.
            QTimer::singleShot(0, this, [this, number, line] { run(number, line); });
        }
    }

    void run(int number, const QString &line)
    {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        QString failure;
        try {
            failure = perform(verb, rest);
        } catch (const std::exception &e) {
            failure = QStringLiteral("exception: ") + QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty())
            say(QStringLiteral("error %1 %2").arg(number).arg(failure));
        say(QStringLiteral("done %1").arg(number));
    }

    QString perform(const QString &verb, const QString &rest)
    {
        if (verb == QLatin1String("keys")) {
            for (QChar c : rest) {
                QWidget *target = keyTarget();
                if (!target)
                    return QStringLiteral("no widget has the focus");
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
            return {};
        }
        if (verb == QLatin1String("type")) {
            bool ok = false;
            const int interval = rest.section(QLatin1Char(' '), 0, 0).toInt(&ok);
            if (!ok || interval < 0)
                return QStringLiteral("no interval: ") + rest;
            const QString text = rest.section(QLatin1Char(' '), 1);
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (i > 0)
                    QTest::qWait(interval);
                QWidget *target = keyTarget();
                if (!target)
                    return QStringLiteral("no widget has the focus at key %1").arg(i);
                if (text[i] == QLatin1Char('|'))
                    QTest::keyClick(target, Qt::Key_Return);
                else
                    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(text[i]), Qt::NoModifier);
            }
            return {};
        }
        if (verb == QLatin1String("key")) {
            const QKeySequence sequence = QKeySequence::fromString(rest, QKeySequence::PortableText);
            QWidget *target = keyTarget();
            if (sequence.isEmpty() || !target)
                return sequence.isEmpty() ? QStringLiteral("unknown key ") + rest : QStringLiteral("no widget has the focus");
            QTest::keyClick(target, sequence[0].key(), sequence[0].keyboardModifiers());
            return {};
        }
        if (verb == QLatin1String("click")) {
            QWidget *widget = inActiveWindow(rest);
            if (!widget)
                return QStringLiteral("no widget ") + rest;
            testenv::click(widget);
            return {};
        }
        if (verb == QLatin1String("answer")) {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            const QHash<QString, QMessageBox::StandardButton> names{{QStringLiteral("Ok"), QMessageBox::Ok},
                                                                   {QStringLiteral("Yes"), QMessageBox::Yes},
                                                                   {QStringLiteral("No"), QMessageBox::No},
                                                                   {QStringLiteral("Cancel"), QMessageBox::Cancel}};
            QAbstractButton *button = box && names.contains(rest) ? box->button(names.value(rest)) : nullptr;
            if (!button)
                return QStringLiteral("no message box with the button ") + rest;
            testenv::click(button);
            return {};
        }
        if (!frmMain)
            return QStringLiteral("no main window");
        if (verb == QLatin1String("action")) {
            auto *action = frmMain->findChild<QAction *>(rest);
            if (!action)
                return QStringLiteral("no action ") + rest;
            if (!action->isEnabled())
                return QStringLiteral("action disabled ") + rest;
            action->trigger();
            return {};
        }
        if (verb == QLatin1String("clickrow")) {
            auto *view = frmMain->findChild<TcxGridDBTableView *>(rest.section(QLatin1Char(' '), 0, 0));
            const int row = rest.section(QLatin1Char(' '), 1).toInt();
            if (!view || row < 0 || row >= view->Model()->rowCount())
                return QStringLiteral("no such row: ") + rest;
            testenv::click(view->viewport(), view->visualRect(view->Model()->index(row, 0)).center());
            return {};
        }
        if (verb == QLatin1String("close")) {
            frmMain->windowHandle()->close();
            return {};
        }
        if (verb == QLatin1String("rows")) {
            TcxGridDBTableView *view = frmMain->grvwDetails;
            const QStringList fields{QStringLiteral("idmark"), QStringLiteral("mark"), QStringLiteral("amount"),
                                     QStringLiteral("price"), QStringLiteral("onsum")};
            for (int row = 0; row < view->Model()->rowCount(); ++row) {
                QStringList cells{QString::number(row)};
                for (const QString &field : fields)
                    cells << view->Model()->index(row, view->GetColumnByFieldName(field)->Index()).data().toString();
                say(QStringLiteral("row ") + cells.join(QLatin1Char('|')));
            }
            return {};
        }
        if (verb == QLatin1String("sales")) {
            TcxGridDBTableView *view = frmMain->grvwSales;
            for (int row = 0; row < view->Model()->rowCount(); ++row) {
                const QVariant done = view->RowValue(row, view->GetColumnByFieldName(QStringLiteral("done")));
                const QVariant kind = view->RowValue(row, view->GetColumnByFieldName(QStringLiteral("idkind")));
                say(QStringLiteral("sale %1|%2|%3|%4")
                        .arg(row)
                        .arg(done.isValid() && done.toBool() ? 1 : 0)
                        .arg(kind.toInt())
                        .arg(row == view->FocusedRow() ? 1 : 0));
            }
            return {};
        }
        if (verb == QLatin1String("fire")) {
            const QString name = rest.section(QLatin1Char(' '), 0, 0);
            bool ok = false;
            const int delay = rest.section(QLatin1Char(' '), 1).toInt(&ok);
            if (!ok || delay < 0 || !timerNamed(name))
                return QStringLiteral("no timer or no delay: ") + rest;
            QTimer::singleShot(delay, this, [name] {
                // Its timeout as the timer itself gives it: a private signal, reached by its name.
                if (QTimer *timer = timerNamed(name))
                    QMetaObject::invokeMethod(timer, "timeout");
            });
            return {};
        }
        if (verb == QLatin1String("footer")) {
            const auto figures = [](TcxGridDBTableView *view) {
                view->Summary().Calculate();
                const TcxDataSummary &summary = view->Summary();
                QStringList shown;
                for (qsizetype i = 0; i < summary.FooterSummaryItems.size() && i < summary.FooterSummaryValues.size(); ++i) {
                    const TcxGridDBColumn *column = summary.FooterSummaryItems[i].Column;
                    shown << (column ? column->FieldName : QString()) + QLatin1Char('=') + summary.FooterSummaryValues[i].toString();
                }
                return shown;
            };
            say(QStringLiteral("footer ") + figures(frmMain->grvwDetails).join(QLatin1Char('|')));
            say(QStringLiteral("footer cash=") + figures(frmMain->grvwSales).value(0).section(QLatin1Char('='), 1));
            return {};
        }
        if (verb == QLatin1String("focus")) {
            QWidget *focus = QApplication::focusWidget();
            say(QStringLiteral("focus %1 %2 %3")
                    .arg(focus ? (focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                                : focus->objectName())
                               : QStringLiteral("none"))
                    .arg(frmMain->grvwDetails->IsEditing() ? 1 : 0)
                    .arg(frmMain->windowTitle()));
            return {};
        }
        if (verb == QLatin1String("shot")) {
            QWidget *window = activeWindow();
            if (!window || !window->grab().save(rest, "PNG"))
                return QStringLiteral("no picture saved as ") + rest;
            return {};
        }
        if (verb == QLatin1String("set")) {
            auto *edit = inActiveWindow<QLineEdit>(rest.section(QLatin1Char(' '), 0, 0));
            if (!edit)
                return QStringLiteral("no text box ") + rest.section(QLatin1Char(' '), 0, 0);
            edit->setText(rest.section(QLatin1Char(' '), 1));
            return {};
        }
        if (verb == QLatin1String("text")) {
            QWidget *widget = inActiveWindow(rest);
            if (!widget)
                return QStringLiteral("no widget ") + rest;
            say(QStringLiteral("text ") + oneLine(textOf(widget)));
            return {};
        }
        return QStringLiteral("unknown command ") + verb;
    }

    // Reports the start and every modal window that becomes the active one, as the seller sees it.
    void watchWindows()
    {
        if (!m_ready && frmMain && frmMain->Started()) {
            m_ready = true;
            say(QStringLiteral("ready"));
        }
        // A window manager makes a new modal window the active one, and the main window again when
        // its last modal window closed; the offscreen platform does not always.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && !(modal->isVisible() && modal->isActiveWindow())) {
            if (modal->isVisible())
                modal->activateWindow();
            return; // not yet where keys reach it
        }
        if (!modal && frmMain && frmMain->isVisible() && !frmMain->isActiveWindow())
            frmMain->activateWindow();
        if (modal == m_modal && (modal || m_reportedNone))
            return;
        m_modal = modal;
        m_reportedNone = !modal;
        if (!modal) {
            say(QStringLiteral("modal none"));
            return;
        }
        const auto *box = qobject_cast<QMessageBox *>(modal);
        const QString name = box ? QStringLiteral("QMessageBox") : modal->objectName();
        say(QStringLiteral("modal %1 %2|%3").arg(name, oneLine(modal->windowTitle()), box ? oneLine(box->text()) : QString()));
    }

    QSocketNotifier *m_input;
    QByteArray m_pending;
    int m_commands = 0;
    bool m_ready = false;
    QPointer<QWidget> m_modal;
    bool m_reportedNone = true;
};

} // namespace

int main(int argc, char **argv)
{
    Driver *driver = nullptr;
    ProgramHooks hooks;
    hooks.applicationReady = [&driver] { driver = new Driver; };
    // A test's till never starts another: it says so instead.
    SetProgramStarter([](const QString &program) { say(QStringLiteral("started ") + program); });
    const int result = RunProgram(argc, argv, hooks);
    say(QStringLiteral("exit %1").arg(result));
    return result;
}
