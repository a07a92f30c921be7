// The main window against generated shops, each measurement beside a baseline of the same run:
//   1. start-up to the working window (data object, window, deferred start, first paint) against
//      the data object's own start-up (NewTerminalData): once without the window's fixed 100 ms
//      start delay (the work), once with it (what the seller waits for);
//   2. a screenful of the search grid over the whole catalogue: the model's data() for every
//      visible cell and every role the painting asks, against reading the same cells straight from
//      the data set (value and display text);
//   3. opening the goods-name lookup list and typing a name into its incremental search, against
//      the data set's own Locate of that name without regard to case; both from cold (the rows
//      just renewed, no search map or order built yet);
//   4. the resident memory of a started workstation (a process of its own: data object, window,
//      deferred start, first paint) with N goods less the same with 1 000 goods, against the raw
//      bytes of the rows it holds (integer 4, float and date 8, Boolean 1, text 2 per character)
//      less the same; beside it what the data sets count of every structure they built;
//   5. a live search that finds about four goods of five, from the search to the painted grid, in a
//      workstation over N goods against one over N/5: the time ratio over the size ratio (1 is
//      linear).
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
#include "platform/widgets/BarEditItem.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/grid/Grid.h"
#include "platform/widgets/grid/GridEditors.h"
#include "platform/widgets/grid/GridModel.h"
#include "platform/widgets/grid/GridView.h"
#include "platform/widgets/grid/LookupList.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/Schema.h"
#include "windows/Main.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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

enum class StartDelay { Skipped, Waited };

// The whole start: data object, window, its deferred start and the first paint; the window's fixed
// start delay waited for as the program runs it, or skipped.
std::unique_ptr<TfrmMain> openWindow(std::shared_ptr<ITerminalData> &data, StartDelay delay = StartDelay::Skipped)
{
    data = openData();
    SetCurrentTerminalData(data);
    auto window = std::make_unique<TfrmMain>();
    if (delay == StartDelay::Skipped)
        window->StartTimer()->start(0);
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

// --- a workstation in a process of its own --------------------------------------------------------
// The child starts against the server on the port it is given and says "ready RAW COUNTED" (the raw
// bytes of the rows it holds, the bytes its data sets count); then, for each "search TEXT" line,
// types TEXT into the name box, runs the live search and says "found ROWS MS"; it ends with its input.

const char *const kDataSets[] = {"cdstSelect", "cdstPersn", "cdstTrader", "cdstPokup",  "cdstGoods",
                                 "cdstEdizm",  "cdstSales", "cdstDetails", "cdstFind"};

int workstationChild(quint16 port)
{
    SetServerName(QStringLiteral("127.0.0.1:%1").arg(port));
    std::shared_ptr<ITerminalData> data;
    std::unique_ptr<TfrmMain> window = openWindow(data);
    const auto *midas = dynamic_cast<const TMidasData *>(data.get());
    std::vector<const TClientDataSet *> sets;
    size_t raw = 0;
    for (const char *name : kDataSets) {
        sets.push_back(midas->DataSetByName(QLatin1String(name)));
        raw += sets.back()->RawRowBytes();
    }
    std::printf("ready %zu %zu\n", raw, TClientDataSet::MemoryBytes(sets));
    std::fflush(stdout);
    window->rbnMain->SetActiveTabIndex(2); // the search page, where the found goods show
    QCoreApplication::processEvents();
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        const QString command = QString::fromUtf8(line).trimmed();
        if (!command.startsWith(QLatin1String("search ")))
            continue;
        window->bredtMark->SetEditValue(command.mid(7));
        QElapsedTimer shown;
        shown.start();
        window->FindTimer()->start(0); // the live search's delay after the last key is not work
        while (window->FindTimer()->isActive())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        window->grdFind->repaint();
        const double ms = double(shown.nsecsElapsed()) / 1e6;
        std::printf("found %d %.3f\n", window->grvwFind->Model()->rowCount(), ms);
        std::fflush(stdout);
    }
    closeWindow(window, data);
    return 0;
}

class Workstation
{
public:
    explicit Workstation(quint16 port)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--workstation"), QString::number(port)});
        const QList<QByteArray> ready = answer("ready");
        rawBytes = ready.value(1).toDouble();
        countedBytes = ready.value(2).toDouble();
        residentBytes = residentBytesOf(m_process.processId());
    }
    ~Workstation()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000) || m_process.exitCode() != 0)
            bench::die("bench_windows", QStringLiteral("a workstation did not end cleanly"));
    }
    Workstation(const Workstation &) = delete;
    Workstation &operator=(const Workstation &) = delete;

    // The milliseconds from the search to the painted grid; `found` the rows it shows.
    double search(const QString &text, int &found)
    {
        m_process.write(QStringLiteral("search %1\n").arg(text).toUtf8());
        const QList<QByteArray> reply = answer("found");
        found = reply.value(1).toInt();
        return reply.value(2).toDouble();
    }

    double rawBytes = 0, countedBytes = 0, residentBytes = 0;

private:
    QList<QByteArray> answer(const char *word)
    {
        QByteArray line;
        while (!line.endsWith('\n') && (m_process.canReadLine() || m_process.waitForReadyRead(120000)))
            line += m_process.readLine();
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.value(0) != word)
            bench::die("bench_windows", QStringLiteral("a workstation answered \"%1\"").arg(QString::fromUtf8(line)));
        return parts;
    }

    static double residentBytesOf(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            bench::die("bench_windows", QStringLiteral("cannot read %1").arg(status.fileName()));
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').front().toDouble() * 1024;
        bench::die("bench_windows", QStringLiteral("no VmRSS in %1").arg(status.fileName()));
    }

    QProcess m_process;
};

// A generated shop with its own server.
struct Shop
{
    Shop(const QTemporaryDir &dir, int goods)
        : path(dir.filePath(QStringLiteral("shop%1.db").arg(goods))), server((generateShop(path, goods), path))
    {
        if (!server.start())
            bench::die("bench_windows", QStringLiteral("dalsrv did not start: %1").arg(server.errorOutput()));
    }
    QString path;
    testenv::ServerProcess server;
};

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
    const QCommandLineOption childOption(QStringLiteral("workstation"), QStringLiteral("Internal: one workstation of lines 4 and 5."), QStringLiteral("PORT"));
    parser.addOptions({goodsOption, runsOption, childOption});
    parser.process(app);
    if (parser.isSet(childOption)) {
        const int code = workstationChild(quint16(parser.value(childOption).toUInt()));
        MediatorShutdown();
        return code;
    }
    const int goods = std::max(100, parser.value(goodsOption).toInt());
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir dir;
    Shop shop(dir, goods);
    SetServerName(QStringLiteral("127.0.0.1:%1").arg(shop.server.port()));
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
    closeWindow(window, data);
    bench::compare("start-up, the 100 ms start delay counted", runs, 0, "data object", "window",
                   [&] { alone = openData(); }, [&] { window = openWindow(data, StartDelay::Waited); },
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

    // 4. Resident memory of a started workstation: the large shop less a small one, each start a
    // process of its own, the two started in turn.
    if (goods > 1000) {
        const int small = 1000;
        Shop smallShop(dir, small);
        std::vector<double> smallResident, largeResident, raw, counted;
        for (int i = 0; i < runs; ++i) {
            const Workstation s(smallShop.server.port());
            const Workstation l(shop.server.port());
            smallResident.push_back(s.residentBytes);
            largeResident.push_back(l.residentBytes);
            raw.push_back(l.rawBytes - s.rawBytes);
            counted.push_back(l.countedBytes - s.countedBytes);
        }
        const double grown = bench::median(largeResident) - bench::median(smallResident);
        const double rawGrown = bench::median(raw);
        check(rawGrown > 0, QStringLiteral("the larger shop holds no more rows"));
        const double ratio = grown / rawGrown;
        const double mb = 1048576.0;
        bench::printRatio(QStringLiteral("workstation memory, %1 less %2 goods").arg(goods).arg(small),
                          QString::asprintf("raw %9.1f MB   resident %9.1f MB", rawGrown / mb, grown / mb), ratio, 3.0);
        std::printf("    (the data sets count %.1f MB of rows, orders, searches and lookup caches)\n",
                    bench::median(counted) / mb);
    }

    // 5. The live search at two sizes of the catalogue, the two workstations asked in turn.
    {
        const int fifth = std::max(100, goods / 5);
        Shop fifthShop(dir, fifth);
        Workstation small(fifthShop.server.port()), large(shop.server.port());
        const QString text = QStringLiteral("о"); // in about four names of five
        int smallFound = 0, largeFound = 0;
        small.search(text, smallFound);
        large.search(text, largeFound);
        std::vector<double> smallMs, largeMs;
        for (int i = 0; i < runs; ++i) {
            smallMs.push_back(small.search(text, smallFound));
            largeMs.push_back(large.search(text, largeFound));
        }
        check(smallFound > fifth / 2 && largeFound > goods / 2,
              QStringLiteral("the live search found %1 of %2 and %3 of %4 goods")
                  .arg(smallFound)
                  .arg(fifth)
                  .arg(largeFound)
                  .arg(goods));
        const double smallMedian = bench::median(smallMs), largeMedian = bench::median(largeMs);
        const double ratio = (largeMedian / smallMedian) / (double(largeFound) / double(smallFound));
        bench::printRatio(QStringLiteral("live search, time per goods found"),
                          QString::asprintf("%6d found %9.2f ms   %6d found %9.2f ms", smallFound, smallMedian, largeFound,
                                            largeMedian),
                          ratio, 1.3);
    }

    MediatorShutdown();
    return failures == 0 ? 0 : 1;
}
