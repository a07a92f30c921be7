/*
 * Builds and tears down the real main window over a private shop server, in the order the program
 * itself uses. Construction stops at the first step that fails and leaves ok() false. The static
 * helpers send key input to whatever widget holds focus, and read grid cells and their colours by
 * field name.
 */
#include "MainWindowFixture.h"

#include "TestEnv.h"

#include "core/DataInterface.h"
#include "data/MidasData.h"
#include "platform/widgets/grid/GridModel.h"
#include "platform/widgets/grid/GridView.h"
#include "windows/Main.h"

#include <QApplication>
#include <QTest>

namespace testenv {

MainWindowFixture::MainWindowFixture(const std::function<void(ShopFixture &)> &seed)
    : m_shop(std::make_unique<ShopFixture>())
{
    if (!m_shop->start())
        return;
    m_shop->seedSmallShop();
    if (seed)
        seed(*m_shop);
    // seed has already run by now, so the data object opens on the seeded documents.
    m_data = OpenDataObject(0);
    if (!m_data)
        return;
    // Registered before the window is created, and frmMain is set as soon as it exists.
    SetCurrentTerminalData(m_data);
    m_window = std::make_unique<TfrmMain>();
    frmMain = m_window.get();
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        return;
    m_ok = QTest::qWaitFor([this] { return m_window->Started(); }, 5000);
    // Handles events queued while the window started, before a test begins.
    QCoreApplication::processEvents();
}

MainWindowFixture::~MainWindowFixture()
{
    m_window.reset(); // the window first, as at the program's end
    frmMain = nullptr;
    // The data object is deregistered before it is released. The shop and then the skin go
    // afterwards, in reverse member order.
    SetCurrentTerminalData(nullptr);
    m_data.reset();
}

void MainWindowFixture::type(const QString &text)
{
    for (QChar c : text) {
        // The focus is looked up again for each character, because a keystroke can move it.
        QWidget *target = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void MainWindowFixture::press(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

QVariant MainWindowFixture::cell(TcxGridDBTableView *view, int row, const QString &field)
{
    return view->RowValue(row, view->GetColumnByFieldName(field));
}

QColor MainWindowFixture::background(TcxGridDBTableView *view, int row, const QString &field)
{
    const int column = view->GetColumnByFieldName(field)->Index();
    return view->Model()->index(row, column).data(Qt::BackgroundRole).value<QColor>();
}

}
