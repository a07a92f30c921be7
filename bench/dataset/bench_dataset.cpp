// Speed and memory of client data sets on a large packet, each against a baseline measured in the
// same run: opening from rows held as variants against copying the rows into a plain vector,
// opening from a server's reply (the bytes as they arrive, the path of every open) against reading
// the same bytes into a plain vector of values, building an index against
// std::sort of the same keys with the same comparison, searches per call on a large set against a
// small one (constant time means a ratio near 1, held to 3), and the memory of the rows against
// their raw bytes. Prints the ratios; --rows N sets the size (default 100000).

#include "../BenchSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/remote/ReplyRows.h"
#include "protocol/RowCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Set when a measured operation gave a wrong result: the run then fails, whatever the times.
int failures = 0;
void check(bool ok, const char *what)
{
    if (!ok) {
        std::printf("WRONG RESULT: %s\n", what);
        ++failures;
    }
}

class PacketServer : public IRemoteServer
{
public:
    TRemoteResult result;
    QByteArray reply; // when set, the rows are answered as a server's reply holding these encoded rows
    TRemoteResult Open(const QString &, const QString &, const QVariantList &) override
    {
        if (reply.isEmpty())
            return result;
        TRemoteResult answer;
        answer.Fields = result.Fields;
        protocol::Reply rows;
        rows.rowData = reply;
        rows.rowsPos = 0;
        answer.Reader = std::make_shared<TReplyRows>(std::move(rows), QStringLiteral("bench"), TReplyRows::PartSource());
        return answer;
    }
    int Execute(const QString &, const QString &, const QVariantList &) override { return 0; }
    TApplyResult ApplyUpdates(const QString &, const QList<TDeltaRecord> &, int, const QString &) override { return {}; }
    QVariant DataRequest(const QString &, const QVariant &data) override { return data; }
    QList<qint64> ExecuteBatch(const QString &, const QList<TBatchStatement> &statements) override
    {
        return QList<qint64>(statements.size(), 0);
    }
};

QString randomWord(QRandomGenerator &random)
{
    static const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщыьэюяАБВГДЕЖЗИКЛМНОПРСТabcdefXYZ ");
    QString word;
    const int length = 8 + random.bounded(24);
    for (int i = 0; i < length; ++i)
        word += letters.at(random.bounded(letters.size()));
    return word;
}

TRemoteResult makePacket(int rows, size_t &rawBytes)
{
    QRandomGenerator random(42);
    TRemoteResult r;
    r.Fields = {{QStringLiteral("idgoods"), TRemoteFieldType::Integer, 0, true},
                {QStringLiteral("mark"), TRemoteFieldType::String, 40},
                {QStringLiteral("price"), TRemoteFieldType::Float},
                {QStringLiteral("rest"), TRemoteFieldType::Float},
                {QStringLiteral("changed"), TRemoteFieldType::DateTime},
                {QStringLiteral("hidden"), TRemoteFieldType::Boolean}};
    rawBytes = 0;
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < rows; ++i) {
        const QString mark = randomWord(random);
        r.Rows << QVariantList{i + 1, mark, random.bounded(100000) / 100.0, random.bounded(1000) / 8.0,
                               start.addSecs(random.bounded(3600 * 24 * 300)), random.bounded(2) == 1};
        rawBytes += 4 + static_cast<size_t>(mark.size()) * 2 + 8 + 8 + 8 + 1;
    }
    return r;
}

// Best of a few rounds, in milliseconds, for a measurement and its baseline taken in turns, so
// both see the same state of the machine and the allocator.
std::pair<double, double> timePair(const std::function<void()> &setUp, const std::function<void()> &run,
                                   const std::function<void()> &baseSetUp, const std::function<void()> &baseline,
                                   int rounds = 7)
{
    double best = 1e300, bestBase = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        baseSetUp();
        t.start();
        baseline();
        bestBase = std::min(bestBase, t.nsecsElapsed() / 1e6);
        setUp();
        t.restart();
        run();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return {best, bestBase};
}

double timeIt(const std::function<void()> &setUp, const std::function<void()> &run, int runs = 3)
{
    return timePair(setUp, run, [] {}, [] {}, runs).first;
}

void report(const char *what, double value, double baseline, double target)
{
    bench::printRatio(QString::fromUtf8(what), QString::asprintf("%10.2f ms  baseline %10.2f ms", value, baseline),
                      value / baseline, target);
}

// A search's cost per call on the large set against the small one. Constant time stays near 1 at a
// hundred times the rows (more memory to walk costs a little); a search that walked the rows would
// come near 100.
constexpr double kConstantCost = 3.0;

void reportPerCall(const char *what, double large, int small, double onSmall)
{
    bench::printRatio(QString::fromUtf8(what), QString::asprintf("%10.1f ns per call  on %d rows %8.1f ns", large, small, onSmall),
                      large / onSmall, kConstantCost);
}

// A set opened on the first `rows` rows of the packet.
void openFirstRows(TClientDataSet &ds, const TRemoteResult &packet, int rows)
{
    auto server = std::make_shared<PacketServer>();
    server->result.Fields = packet.Fields;
    server->result.Rows = packet.Rows.mid(0, rows);
    ds.SetRemoteServer(server);
    ds.SetProviderName(QStringLiteral("provGoods"));
    ds.Open();
}

// Time per Locate and per Lookup call on a set of `rows` rows (nanoseconds).
std::pair<double, double> searchCost(const TRemoteResult &packet, int rows, int calls)
{
    TClientDataSet ds;
    openFirstRows(ds, packet, rows);
    QRandomGenerator random(7);
    std::vector<int> keys(static_cast<size_t>(calls));
    for (int &k : keys)
        k = 1 + random.bounded(rows);
    ds.Locate(QStringLiteral("idgoods"), 1); // the first search builds the map; it is not per call
    ds.Lookup(QStringLiteral("idgoods"), 1, QStringLiteral("price"));
    QElapsedTimer t;
    t.start();
    int found = 0;
    for (int k : keys)
        found += ds.Locate(QStringLiteral("idgoods"), k) ? 1 : 0;
    const double locate = static_cast<double>(t.nsecsElapsed()) / calls;
    t.restart();
    double sum = 0;
    for (int k : keys)
        sum += ds.Lookup(QStringLiteral("idgoods"), k, QStringLiteral("price")).toDouble();
    const double lookup = static_cast<double>(t.nsecsElapsed()) / calls;
    check(found == calls, "Locate missed a key that is in the set");
    check(sum > 0, "Lookup found no price");
    return {locate, lookup};
}

// Time per case-insensitive Locate of a name on a set of `rows` rows (nanoseconds); the names are
// searched in other letter case than stored. Ends the run when a name is not found.
double textLocateCost(const TRemoteResult &packet, int rows, int calls)
{
    TClientDataSet ds;
    openFirstRows(ds, packet, rows);
    QRandomGenerator random(11);
    QStringList names;
    for (int i = 0; i < calls; ++i)
        names << packet.Rows.at(random.bounded(rows)).at(1).toString().toUpper();
    ds.Locate(QStringLiteral("mark"), names.front(), loCaseInsensitive); // builds the map
    QElapsedTimer t;
    t.start();
    int found = 0;
    for (const QString &name : names)
        found += ds.Locate(QStringLiteral("mark"), name, loCaseInsensitive) ? 1 : 0;
    const double cost = static_cast<double>(t.nsecsElapsed()) / calls;
    if (found != calls) {
        std::fprintf(stderr, "text search failed: %d of %d found\n", found, calls);
        std::exit(1);
    }
    return cost;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--rows"));
    if (at >= 0 && at + 1 < args.size())
        rows = std::max(100, args.at(at + 1).toInt());

    size_t rawBytes = 0;
    auto server = std::make_shared<PacketServer>();
    server->result = makePacket(rows, rawBytes);
    const TRemoteResult &packet = server->result;
    std::printf("client data sets: %d rows x %lld fields\n", rows, static_cast<long long>(packet.Fields.size()));

    // Opening against copying the same values into a plain vector.
    std::vector<QVariant> plain;
    TClientDataSet ds;
    ds.SetRemoteServer(server);
    ds.SetProviderName(QStringLiteral("provGoods"));
    const auto [open, copy] = timePair([&] { ds.Close(); }, [&] { ds.Open(); }, [&] { plain = {}; }, [&] {
        plain.reserve(static_cast<size_t>(rows) * 6);
        for (const QVariantList &row : packet.Rows)
            for (const QVariant &v : row)
                plain.push_back(v);
    });
    plain = {};
    report("open from rows held as variants", open, copy, 2.0);
    check(ds.RecordCount() == rows, "open lost rows");
    ds.Last();
    check(ds.FieldByName(QStringLiteral("idgoods"))->AsInteger() == rows, "open mixed up the rows");

    // Opening from a reply against reading its values into a plain vector.
    QByteArray encoded;
    protocol::cbor::appendRows(encoded, packet.Rows);
    std::vector<protocol::cbor::Reader::PlainValue> decoded;
    const auto [openReply, decode] = timePair(
        [&] {
            ds.Close();
            server->reply = encoded;
        },
        [&] { ds.Open(); }, [&] { decoded = {}; },
        [&] {
            protocol::cbor::Reader reader(encoded);
            const qint64 count = reader.arrayHead();
            decoded.resize(static_cast<size_t>(count) * 6);
            size_t i = 0;
            for (qint64 r = 0; r < count; ++r) {
                reader.arrayHead();
                for (int c = 0; c < 6; ++c)
                    reader.plainValue(decoded[i++]);
            }
        });
    decoded = {};
    report("open from a server's reply", openReply, decode, 2.0);
    check(ds.RecordCount() == rows, "open from a reply lost rows");
    ds.Last();
    check(ds.FieldByName(QStringLiteral("idgoods"))->AsInteger() == rows, "open from a reply mixed up the rows");
    server->reply.clear();
    ds.Close();
    ds.Open();

    // Index on a text field against std::sort of the same keys with the same comparison.
    for (const bool caseInsensitive : {false, true}) {
        std::vector<QString> keys;
        if (caseInsensitive)
            ds.AddIndex(QStringLiteral("ixMark"), QStringLiteral("mark"), ixCaseInsensitive);
        const auto [index, sort] = timePair(
            [&] { ds.SetIndexFieldNames(QString()); },
            [&] {
                if (caseInsensitive)
                    ds.SetIndexName(QStringLiteral("ixMark"));
                else
                    ds.SetIndexFieldNames(QStringLiteral("mark"));
            },
            [&] {
                keys.clear();
                for (const QVariantList &row : packet.Rows)
                    keys.push_back(row.at(1).toString());
            },
            [&] {
                std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
                    return CompareText(a, b, caseInsensitive) < 0;
                });
            },
            3);
        report(caseInsensitive ? "index on text, case-insensitive" : "index on text", index, sort, 1.5);
        QString previous;
        bool ordered = true;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const QString mark = ds.FieldByName(QStringLiteral("mark"))->AsString();
            ordered = ordered && CompareText(previous, mark, caseInsensitive) <= 0;
            previous = mark;
        }
        check(ordered, "the index left rows out of order");
    }

    // Lookup cache over the set, read for every row of a holding set.
    TClientDataSet rowsSet;
    auto key = std::make_unique<TIntegerField>();
    key->SetFieldName(QStringLiteral("idgoods"));
    rowsSet.AddField(std::move(key));
    auto markField = std::make_unique<TStringField>();
    markField->SetFieldName(QStringLiteral("mark"));
    auto *mark = rowsSet.AddField(std::move(markField));
    mark->SetSize(40);
    mark->SetFieldKind(fkLookup);
    mark->SetLookupDataSet(&ds);
    mark->SetKeyFields(QStringLiteral("idgoods"));
    mark->SetLookupKeyFields(QStringLiteral("idgoods"));
    mark->SetLookupResultField(QStringLiteral("mark"));
    mark->SetLookupCache(true);
    auto holding = std::make_shared<PacketServer>();
    holding->result.Fields = {{QStringLiteral("idgoods"), TRemoteFieldType::Integer}};
    QRandomGenerator random(3);
    for (int i = 0; i < rows; ++i)
        holding->result.Rows << QVariantList{1 + random.bounded(rows)};
    rowsSet.SetRemoteServer(holding);
    rowsSet.SetProviderName(QStringLiteral("provDetails"));
    const double plainOpen = timeIt([&] { rowsSet.Close(); mark->SetFieldKind(fkData); mark->SetFieldKind(fkCalculated); },
                                    [&] { rowsSet.Open(); }, 3);
    const double cachedOpen = timeIt([&] { rowsSet.Close(); mark->SetFieldKind(fkLookup); }, [&] { rowsSet.Open(); }, 3);
    std::printf("%-44s %10.2f ms  (open without the lookup field %.2f ms)\n", "open with a lookup cache", cachedOpen, plainOpen);
    QElapsedTimer t;
    t.start();
    int shown = 0;
    for (int r = 0; r < rows; ++r)
        shown += rowsSet.RecordValue(r, mark).isValid() ? 1 : 0;
    std::printf("%-44s %10.1f ns per row (%d shown)\n", "lookup values through the cache", static_cast<double>(t.nsecsElapsed()) / rows, shown);
    check(shown == rows, "the lookup cache missed keys");

    // Searches: cost per call on the large set against a set a hundredth of its size.
    const int small = std::max(100, rows / 100);
    const auto [largeLocate, largeLookup] = searchCost(packet, rows, rows);
    const auto [smallLocate, smallLookup] = searchCost(packet, small, rows);
    reportPerCall("Locate", largeLocate, small, smallLocate);
    reportPerCall("Lookup", largeLookup, small, smallLookup);

    const double largeText = textLocateCost(packet, rows, rows);
    const double smallText = textLocateCost(packet, small, rows);
    reportPerCall("Locate on text, case-insensitive", largeText, small, smallText);

    // Memory of the rows against their raw bytes (int 4, floats and dates 8, Boolean 1, text UTF-16).
    ds.SetIndexFieldNames(QString());
    const double memory = static_cast<double>(ds.RowMemoryBytes());
    bench::printRatio(QStringLiteral("memory of the rows"),
                      QString::asprintf("%10.1f MB  raw %10.1f MB", memory / 1048576.0, rawBytes / 1048576.0), memory / rawBytes,
                      2.0);
    return failures == 0 ? 0 : 1;
}
