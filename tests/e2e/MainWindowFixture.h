#pragma once
// The real main window against a private shop: dalsrv with the small shop of ShopFixture, the data
// object opened with the first seller, the window created, shown, active and started; the skin on
// from before the data object, as the program has it.

#include "ShopFixture.h"
#include "TestEnv.h"

#include <QString>
#include <QVariant>

#include <memory>

class TMidasData;
class TfrmMain;
class TcxGridDBTableView;

namespace testenv {

class MainWindowFixture
{
public:
    // seed runs on the database before the data object opens (documents of today...).
    explicit MainWindowFixture(const std::function<void(ShopFixture &)> &seed = {});
    ~MainWindowFixture();
    bool ok() const { return m_ok; }

    ShopFixture &shop() { return *m_shop; }
    TMidasData &data() { return *m_data; }
    TfrmMain &window() { return *m_window; }

    // Types text into whatever has the focus, one key at a time, as the seller does.
    static void type(const QString &text);
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The value a grid shows in a row and column (by field name), and its background colour.
    static QVariant cell(TcxGridDBTableView *view, int row, const QString &field);
    static QColor background(TcxGridDBTableView *view, int row, const QString &field);

private:
    SkinOn m_skin; // first made, last gone: the window and the data object live within it
    std::unique_ptr<ShopFixture> m_shop;
    std::shared_ptr<TMidasData> m_data;
    std::unique_ptr<TfrmMain> m_window;
    bool m_ok = false;
};

}
