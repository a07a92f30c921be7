// The main window against a generated shop, each measurement beside a baseline of the same run:
//   1. start-up to the working window (data object, window, deferred start, first paint) against
//      the data object's own start-up (NewTerminalData); the window's fixed 100 ms start delay is
//      not counted;
//   2. a screenful of the search grid over the whole catalogue: the model's data() for every
//      visible cell and every role the painting asks, against reading the same cells straight from
//      the data set (value and display text);
//   3. opening the goods-name lookup list and typing a name into its incremental search, against
//      the data set's own Locate of that name without regard to case; both from cold (the rows
//      just renewed, no search map or order built yet).
//
//   bench_windows [--goods N] [--runs K]   (defaults: 100000 goods, 5 runs; medians count)
// Exits 1 when a result is wrong (a name not found, a wrong row, an empty grid).

#include "../BenchSupport.h"
#include "ServerProcess.h"
#include "ShopFixture.h"
#include "TestEnv.h"

#include "core/DataInterface.h"
#include "core/Mediator.h"
#include "core/Utilities.h"
#include "data/MidasData.h"
#include "data/Person.h"
#include "platform/Application.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/GridEditors.h"
#include "platform/widgets/grid/GridModel.h"
#include "platform/widgets/grid/GridView.h"
#include "platform/widgets/grid/LookupList.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/Schema.h"
#include "windows/Main.h"

#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

namespace {

int failures = 0;
void check(bool ok, const QString &what)
{
    if (!ok) {
        std::printf("WRONG RESULT: %s\n", qPrintable(what));
        ++failures;
    }
}

void generateShop(const QString &path, int goods)
{
    dalsrv::ServerClock clock;
    dalsrv::Database db(path, clock);
    dalsrv::createSchema(db);
    dalsrv::generateCatalogue(db, goods);
    dalsrv::Transaction tx(db, dalsrv::Transaction::Immediate);
    dalsrv::Statement person(db, QStringLiteral("INSERT INTO Person(name) VALUES('Иванова Мария')"));
    person.run();
    dalsrv::Statement rekvizit(db, QStringLiteral("INSERT INTO Rekvizit(name, nik, special) VALUES(?, ?, ?)"));
    for (int i = 1; i <= 50; ++i) {
        rekvizit.bindAll({QStringLiteral("Контрагент %1").arg(i), QStringLiteral("К-%1").arg(i), i % 4 == 0 ? 1 : 3});
        rekvizit.run();
    }
    tx.commit();
}

std::shared_ptr<ITerminalData> openData()
{
    testenv::AcceptSellerDialogAtOnce();
    std::shared_ptr<ITerminalData> data = NewTerminalData();
    if (!data)
        bench::die("bench_windows", QStringLiteral("the data object was not created"));
    return data;
}

// The whole start: data object, window, its deferred start and the first paint.
std::unique_ptr<TfrmMain> openWindow(std::shared_ptr<ITerminalData> &data)
{
    data = openData();
    SetCurrentTerminalData(data);
    auto window = std::make_unique<TfrmMain>();
    window->StartTimer()->start(0); // the fixed start delay is not work
    window->show();
    while (!window->Started())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(); // the first paint and the footer's summary
    window->repaint();
    return window;
}

void closeWindow(std::unique_ptr<TfrmMain> &window, std::shared_ptr<ITerminalData> &data)
{
    window.reset();
    SetCurrentTerminalData(nullptr);
    data.reset();
}

} // namespace

int main(int argc, char **argv)
{
    testenv::PrepareProcess();
    TApplication app(argc, argv);
    const testenv::SkinOn skin; // the window as the seller sees it
    MediatorStartup();
    QCommandLineParser parser;
    const QCommandLineOption goodsOption(QStringLiteral("goods"), QStringLiteral("Catalogue size."), QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per measurement."), QStringLiteral("K"), QStringLiteral("5"));
    parser.addOptions({goodsOption, runsOption});
    parser.process(app);
    const int goods = std::max(100, parser.value(goodsOption).toInt());
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.db"));
    generateShop(path, goods);
    testenv::ServerProcess server(path);
    if (!server.start())
        bench::die("bench_windows", QStringLiteral("dalsrv did not start: %1").arg(server.errorOutput()));
    SetServerName(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    std::printf("main window over %d goods\n", goods);

    // 1. Start-up.
    std::shared_ptr<ITerminalData> data, alone;
    std::unique_ptr<TfrmMain> window;
    // Each run starts from nothing: what the last run opened is closed untimed.
    bench::compare("start-up to the working window", runs, 1.3, "data object", "window", [&] { alone = openData(); },
                   [&] { window = openWindow(data); },
                   [&] {
                       alone.reset();
                       closeWindow(window, data);
                   });
    alone.reset();
    check(window && window->Started(), QStringLiteral("the window did not start"));

    // 2. A screenful of the search grid over the whole catalogue.
    SendCommandArgs(cmdFind, {QVariant(), QStringLiteral("арт"), QVariant()});
    TcxGridDBTableView *view = window->grvwFind;
    GridModel *model = view->Model();
    TClientDataSet *found = view->DataSet();
    check(model->rowCount() == goods && found->RecordCount() == goods,
          QStringLiteral("the search found %1 of %2 goods").arg(model->rowCount()).arg(goods));
    const int screen = 30, screens = 300;
    const int columns = model->columnCount();
    std::vector<TField *> fields;
    for (int c = 0; c < columns; ++c)
        fields.push_back(found->FieldByName(view->Columns(c)->FieldName));
    qsizetype sink = 0;
    const int roles[] = {Qt::DisplayRole, Qt::TextAlignmentRole, Qt::BackgroundRole, Qt::ForegroundRole};
    bench::compare("a screenful of the search grid", runs, 1.5, "data set", "model",
                   [&] {
                       for (int s = 0; s < screens; ++s) {
                           const int top = (s * 331) % (goods - screen);
                           for (int r = top; r < top + screen; ++r)
                               for (TField *f : fields)
                                   sink += f->Text(found->RecordValue(r, f), true).size();
                       }
                   },
                   [&] {
                       for (int s = 0; s < screens; ++s) {
                           const int top = (s * 331) % (goods - screen);
                           for (int r = top; r < top + screen; ++r)
                               for (int c = 0; c < columns; ++c)
                                   for (int role : roles)
                                       sink += model->index(r, c).data(role).isValid() ? 1 : 0;
                       }
                   });
    check(sink > 0, QStringLiteral("the grid showed nothing"));

    // 3. The goods-name lookup: open its list and type a name, from cold.
    auto *goodsSet = std::dynamic_pointer_cast<TMidasData>(data)->DataSetByName(QStringLiteral("cdstGoods"));
    goodsSet->Last();
    const QString name = goodsSet->FieldByName(QStringLiteral("mark"))->AsString();
    const QVariant wanted = goodsSet->FieldByName(QStringLiteral("idgoods"))->Value();
    TcxGridDBTableView *rows = window->grvwDetails;
    TcxGridDBColumn *markColumn = rows->GetColumnByFieldName(QStringLiteral("mark"));
    TField *markLookup = rows->DataSet()->FieldByName(QStringLiteral("mark"));
    QVariant chosen;
    bool located = false;
    bench::compare("open the name lookup and type a name", runs, 1.5, "Locate", "lookup list",
                   [&] { located = goodsSet->Locate(QStringLiteral("mark"), name.toLower(), loCaseInsensitive); },
                   [&] {
                       TcxLookupComboBox editor(markLookup, *markColumn, nullptr);
                       editor.DropDown();
                       const int row = editor.ListModel()->FindPrefix(name.toLower());
                       chosen = editor.ListModel()->KeyOf(row, goodsSet->FieldByName(QStringLiteral("idgoods")));
                       editor.CloseUp();
                   },
                   [&] { goodsSet->Refresh(); });
    check(located, QStringLiteral("Locate did not find \"%1\"").arg(name));
    check(chosen == wanted, QStringLiteral("the lookup found %1 instead of %2").arg(chosen.toString(), wanted.toString()));

    closeWindow(window, data);
    MediatorShutdown();
    return failures == 0 ? 0 : 1;
}
