// dalsrv and the socket connection against baselines measured in the same run, all on loopback:
//   1. the connection check (a data request) against a raw request/reply of the same size over a
//      plain socket (POSIX calls, no framing) to an echo process of its own;
//   2. opening the goods list of a generated catalogue into a client data set, as the workstation
//      does, against the same query prepared and read lean from SQLite in this process (LeanRead.h),
//      and the goods search likewise; the live search by name (the workstation's statement, a part
//      of a name typed) also against an independent case fold that finds the same goods;
//   3. N tills paying at once: payments per second and the 99th percentile of a payment's time, with
//      every payment checked (none lost, exact stock), the percentile held against N times one till's
//      median payment alone. With --baseline-dalsrv PATH the same runs go
//      alternately to that build of dalsrv (the one before a change) and to this one, each on a fresh
//      copy of the catalogue, and their medians are compared.
//
//   4. the server's memory for large requests: the growth of its peak resident memory over the
//      bytes of one apply of about --request-mb MB of sale rows, then of --request-clients such
//      applies sent at once; each on a fresh server, also the baseline build when one is given.
//
//   bench_server [--goods N] [--requests N] [--clients N] [--sequences N] [--runs K] [--pin]
//                [--baseline-dalsrv PATH] [--payments-only] [--queries-only] [--large-requests-only]
//                [--request-mb N] [--request-clients N]
//   (defaults: 100000 goods, 5000 requests, 32 clients, 200 sequences, 7 runs, requests of 60 MB,
//   8 at once; the median counts)

#include "../BenchSupport.h"
#include "../LeanRead.h"
#include "ServerProcess.h"
#include "data/MidasDataInternals.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/remote/SocketConnection.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "protocol/RowCodec.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/RequestBudget.h"
#include "server/Schema.h"

#include <sqlite3.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <malloc.h>
#include <sched.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {


struct Options
{
    int goods = 100000;
    int requests = 5000;
    int clients = 32;
    int sequences = 200;
    int runs = 7;
    QString baselineDalsrv; // another build of dalsrv to compare the payments with
    int requestMb = 60;
    int requestClients = 8;
};

[[noreturn]] void die(const QString &message)
{
    bench::die("bench_server", message);
}

void compare(const char *what, int runs, double target, const std::function<void()> &baseline,
             const std::function<void()> &measured)
{
    bench::compare(what, runs, target, "baseline", "dalsrv", baseline, measured);
}

class DalsrvProcess
{
public:
    explicit DalsrvProcess(const QString &db, const QString &program = QStringLiteral(DALSRV_PATH), const QStringList &extra = {})
    {
        testenv::DieWithParent(m_process); // also when the benchmark dies half-way
        m_process.start(program, QStringList{QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("--port"), QStringLiteral("0")} + extra);
        for (int i = 0; i < 300 && !m_process.canReadLine(); ++i)
            m_process.waitForReadyRead(100);
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        m_port = quint16(line.section(QLatin1Char(':'), -1).toUInt());
        if (!line.startsWith(QLatin1String("listening on")) || m_port == 0)
            die(QStringLiteral("dalsrv did not start: %1").arg(QString::fromUtf8(m_process.readAllStandardError())));
    }
    ~DalsrvProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    qint64 pid() const { return m_process.processId(); }
    // The processor time the server has used so far, in seconds: steadier than the wall clock.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' '); // from the state on
        return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// The baseline's echo server: a process of its own, as dalsrv is, answering each request of
// `requestSize` bytes with `replySize` bytes until the client leaves.
bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Receives as dalsrv and the socket connection do, the fastest way a plain socket has here: it looks
// for the bytes for `spin` before it blocks (see protocol::receiveFrameBytes).
bool receiveAll(int fd, char *data, size_t size, std::chrono::microseconds spin)
{
    while (size > 0) {
        ssize_t n = -1;
        const auto until = std::chrono::steady_clock::now() + spin;
        while ((n = ::recv(fd, data, size, MSG_DONTWAIT)) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
               && std::chrono::steady_clock::now() < until)
            ::sched_yield();
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

int runEcho(qsizetype requestSize, qsizetype replySize)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    std::printf("listening on 127.0.0.1:%u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);
    const int fd = ::accept(listener, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    QByteArray request(requestSize, 'q');
    const QByteArray reply(replySize, 'r');
    while (receiveAll(fd, request.data(), size_t(requestSize), std::chrono::microseconds(50))
           && sendAll(fd, reply.constData(), size_t(replySize))) {
    }
    ::close(fd);
    ::close(listener);
    return 0;
}

// A plain loopback socket to `port`, its writes sent at once.
int connectTo(quint16 port, const char *what)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        die(QStringLiteral("cannot reach the %1").arg(QLatin1String(what)));
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// 1. The connection check against a plain echo of the same bytes.
void benchDataRequest(const DalsrvProcess &server, const Options &o)
{
    const qsizetype requestSize = protocol::encodeFrame(protocol::dataRequest(1, QStringLiteral("provPerson"), QString())).size();
    const qsizetype replySize = protocol::encodeFrame(protocol::dataReply(1, QString())).size();

    QProcess echo;
    testenv::DieWithParent(echo);
    echo.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--echo"), QString::number(requestSize), QString::number(replySize)});
    for (int i = 0; i < 100 && !echo.canReadLine(); ++i)
        echo.waitForReadyRead(100);
    const quint16 echoPort = quint16(QString::fromUtf8(echo.readLine()).trimmed().section(QLatin1Char(':'), -1).toUInt());
    const int raw = connectTo(echoPort, "echo server");
    const QByteArray request(requestSize, 'q');
    QByteArray reply(replySize, 'r');

    TSocketConnection connection;
    connection.SetHost(server.host());
    connection.Open();
    compare(qPrintable(QStringLiteral("data request x%1").arg(o.requests)), o.runs, 2.0,
            [&] {
                for (int i = 0; i < o.requests; ++i)
                    if (!sendAll(raw, request.constData(), size_t(requestSize))
                        || !receiveAll(raw, reply.data(), size_t(replySize), std::chrono::microseconds(100)))
                        die(QStringLiteral("echo server lost"));
            },
            [&] {
                for (int i = 0; i < o.requests; ++i)
                    connection.DataRequest(QStringLiteral("provPerson"), QString());
            });
    ::close(raw);
    echo.waitForFinished(5000);
}

// A query prepared once on SQLite and read lean (LeanRead.h), as a server in one process would.
class DirectQuery
{
public:
    DirectQuery(sqlite3 *db, const char *sql, const QList<QByteArray> &texts) : m_texts(texts)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            die(QString::fromUtf8(sqlite3_errmsg(db)));
        for (int i = 0; i < m_texts.size(); ++i)
            sqlite3_bind_text(m_stmt, i + 1, m_texts[i].constData(), int(m_texts[i].size()), SQLITE_STATIC);
    }
    ~DirectQuery() { sqlite3_finalize(m_stmt); }
    DirectQuery(const DirectQuery &) = delete;
    DirectQuery &operator=(const DirectQuery &) = delete;

    qsizetype read()
    {
        if (!bench::readLean(m_stmt, m_rows))
            die(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
        return qsizetype(m_rows.rows);
    }

private:
    QList<QByteArray> m_texts;
    sqlite3_stmt *m_stmt = nullptr;
    bench::LeanRows m_rows;
};

// The independent baseline of the live search by name, an SQL function of this process alone:
// folded_contains(text, part) decodes the text to UTF-16, folds it a unit at a time through a table
// of Qt's case folding of every UTF-16 unit and looks for the folded part with Qt's string search.
// Written apart from the server's Like, it must find the same goods.
class FoldedContains
{
public:
    static void registerOn(sqlite3 *db)
    {
        static FoldedContains instance; // one thread uses it
        sqlite3_create_function_v2(db, "folded_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &instance, call, nullptr,
                                   nullptr, nullptr);
    }

private:
    FoldedContains() : m_fold(0x10000)
    {
        for (char32_t c = 0; c < 0x10000; ++c)
            m_fold[c] = QChar::isSurrogate(c) ? char16_t(c) : char16_t(QChar::toCaseFolded(c));
    }

    QStringView folded(sqlite3_value *value)
    {
        const auto *utf8 = reinterpret_cast<const char *>(sqlite3_value_text(value));
        const int bytes = sqlite3_value_bytes(value);
        if (m_buffer.size() < size_t(bytes))
            m_buffer.resize(size_t(bytes)); // never fewer bytes than UTF-16 units
        QChar *begin = reinterpret_cast<QChar *>(m_buffer.data());
        QChar *end = m_decoder.appendToBuffer(begin, QByteArrayView(utf8, bytes));
        for (char16_t *c = m_buffer.data(); c != reinterpret_cast<char16_t *>(end); ++c)
            *c = m_fold[*c];
        return QStringView(begin, end);
    }

    static void call(sqlite3_context *ctx, int, sqlite3_value **argv)
    {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
            return sqlite3_result_null(ctx);
        auto *self = static_cast<FoldedContains *>(sqlite3_user_data(ctx));
        if (const auto *kept = static_cast<const QString *>(sqlite3_get_auxdata(ctx, 1)))
            return sqlite3_result_int(ctx, self->folded(argv[0]).contains(*kept) ? 1 : 0);
        auto part = std::make_unique<QString>(self->folded(argv[1]).toString());
        sqlite3_result_int(ctx, self->folded(argv[0]).contains(*part) ? 1 : 0);
        sqlite3_set_auxdata(ctx, 1, part.release(), [](void *p) { delete static_cast<QString *>(p); });
    }

    std::vector<char16_t> m_fold;
    std::vector<char16_t> m_buffer;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// The workstation's search statement with its price bounds.
QString findStatement(const char *lower, const char *upper)
{
    QString sql = midas::kFindSql;
    const qsizetype first = sql.indexOf(QLatin1String("%s"));
    sql.replace(first, 2, QLatin1String(lower));
    return sql.replace(sql.indexOf(QLatin1String("%s"), first), 2, QLatin1String(upper));
}

// A data set opened as the workstation opens it, through the socket connection.
qsizetype openDataSet(TClientDataSet &set, const std::shared_ptr<TSocketConnection> &connection, const QString &provider,
                      const QString &sql, const QVariantList &params = {})
{
    set.Close();
    set.SetRemoteServer(connection);
    set.SetProviderName(provider);
    set.SetCommandText(sql);
    for (int i = 0; i < params.size(); ++i)
        set.Params().Items(i).SetValue(params[i]);
    set.Open();
    return set.RecordCount();
}

// Kilobytes of a line of this process's status ("VmRSS:", "VmHWM:").
qint64 statusKb(const char *key)
{
    return testenv::ProcessStatusKb(QCoreApplication::applicationPid(), key);
}

// The memory the goods open takes at its peak beyond what it keeps: the reply's bytes held while
// the rows load, and room grown ahead of them. Measured by the resident peak of this process,
// reset before the open; reported against the memory of the loaded rows.
void benchOpenMemory(const std::shared_ptr<TSocketConnection> &connection)
{
    std::vector<double> peaks, kept;
    for (int run = 0; run < 3; ++run) {
        TClientDataSet set; // a fresh set: no room kept from an earlier open
        set.SetRemoteServer(connection);
        set.SetProviderName(QStringLiteral("provGoods"));
        set.SetCommandText(QStringLiteral("select idgoods, mark, ided, price, [idgoods] & \"\" as ID from Goods where not hidden "
                                          "order by idgoods"));
        ::malloc_trim(0); // what earlier work freed leaves the resident memory
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
            return void(std::printf("    (peak memory of the open not measured: the peak cannot be reset here)\n"));
        reset.close();
        const qint64 before = statusKb("VmRSS:");
        set.Open();
        peaks.push_back(double(statusKb("VmHWM:") - before) / 1024.0);
        kept.push_back(double(set.RowMemoryBytes()) / 1048576.0);
    }
    const double peak = bench::median(peaks), rows = bench::median(kept);
    bench::printRatio(QStringLiteral("memory at the peak of the goods open"),
                      QString::asprintf("rows  %9.1f MB   peak   %9.1f MB", rows, peak), peak / rows, 0);
}

// 2b. The live search by name as the workstation runs it: the code filter empty, a part of a name
// typed. Against SQLite's own LIKE, which folds ASCII letters only and so does less, and against the
// independent fold above, which finds the same rows (checked first on names that find goods).
void benchLiveSearch(sqlite3 *db, const std::shared_ptr<TSocketConnection> &connection, const Options &o)
{
    const QString statement = findStatement("0", "10000000");
    TClientDataSet set;
    const auto search = [&](const QByteArray &name) {
        return openDataSet(set, connection, QStringLiteral("provFind"), statement,
                           {QStringLiteral("%"), QString::fromUtf8('%' + name + '%')});
    };
    // The search's statement for SQLite, its name condition `like` given ?2.
    const auto direct = [&](const char *like, const QByteArray &second) {
        const QByteArray sql = QByteArray("SELECT idgoods, CAST(idgoods AS TEXT) AS ID, mark, ided, price, rest1 AS rest "
                                          "FROM Goods WHERE (NOT hidden) AND (CAST(idgoods AS TEXT) LIKE ?1) AND ")
                               + like + " AND (((price >= (0 - 0.01)) AND (price <= (10000000 + 0.01))) OR price IS NULL)";
        return std::make_unique<DirectQuery>(db, sql.constData(), QList<QByteArray>{"%", second});
    };
    FoldedContains::registerOn(db);
    const auto folded = [&](const QByteArray &name) { return direct("folded_contains(mark, ?2)", name); };
    for (const char *name : {"сыр", "СЫР РОССИЙСКИЙ «ПРЕМИУМ»", "ЧЁРНЫЙ", "кабель пвс 2Х0,75", "арт. 12"}) {
        const qsizetype byFold = folded(name)->read(), ours = search(name);
        if (byFold != ours || ours == 0)
            die(QStringLiteral("live search for \"%1\": %2 goods by the independent fold, %3 through dalsrv")
                    .arg(QString::fromUtf8(name))
                    .arg(byFold)
                    .arg(ours));
    }

    const QByteArray typed = "сыр 12";
    const std::unique_ptr<DirectQuery> sqliteLike = direct("mark LIKE ?2", '%' + typed + '%'), fold = folded(typed);
    qsizetype likeRows = 0, foldedRows = 0, ourRows = 0;
    bench::compare("live search by name, against SQLite's LIKE", o.runs, 1.5, "LIKE", "dalsrv",
                   [&] { likeRows = sqliteLike->read(); }, [&] { ourRows = search(typed); });
    bench::compare("live search by name, against a plain fold", o.runs, 1.2, "fold", "dalsrv",
                   [&] { foldedRows = fold->read(); }, [&] { ourRows = search(typed); });
    if (foldedRows != ourRows)
        die(QStringLiteral("live search: %1 goods by the independent fold, %2 through dalsrv").arg(foldedRows).arg(ourRows));
    std::printf("    (\"%%%s%%\": %lld goods found, %lld by SQLite's LIKE)\n", typed.constData(), qlonglong(ourRows),
                qlonglong(likeRows));
}

// 2. The goods list and the search, through dalsrv and directly.
void benchQueries(const DalsrvProcess &server, const QString &dbPath, const Options &o)
{
    sqlite3 *db = nullptr;
    // One thread uses it: no locking inside SQLite, as on the server.
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    auto connection = std::make_shared<TSocketConnection>();
    connection->SetHost(server.host());
    connection->Open();
    TClientDataSet set;

    qsizetype directRows = 0, ourRows = 0;
    {
        DirectQuery goods(db, "SELECT idgoods, mark, ided, price, CAST(idgoods AS TEXT) AS ID FROM Goods "
                              "WHERE NOT hidden ORDER BY idgoods", {});
        compare("open of the goods list", o.runs, 1.5, [&] { directRows = goods.read(); },
                [&] {
                    ourRows = openDataSet(set, connection, QStringLiteral("provGoods"),
                                          QStringLiteral("select idgoods, mark, ided, price, [idgoods] & \"\" as ID "
                                                         "from Goods where not hidden order by idgoods"));
                });
    }
    if (directRows != ourRows)
        die(QStringLiteral("goods list: %1 rows directly, %2 through dalsrv").arg(directRows).arg(ourRows));
    std::printf("    (%lld goods)\n", qlonglong(ourRows));
    set.Close();
    benchOpenMemory(connection);

    {
        DirectQuery search(db,
                           "SELECT idgoods, CAST(idgoods AS TEXT) AS ID, mark, ided, price, rest1 AS rest FROM Goods "
                           "WHERE (NOT hidden) AND (CAST(idgoods AS TEXT) LIKE ?1) AND (mark LIKE ?2) AND "
                           "(((price >= (0 - 0.01)) AND (price <= (10000000 + 0.01))) OR price IS NULL)",
                           {"1%", "%Молоко%"});
        compare("search by code and name", o.runs, 1.5, [&] { directRows = search.read(); },
                [&] {
                    ourRows = openDataSet(set, connection, QStringLiteral("provFind"),
                                          QStringLiteral("select idgoods, [idgoods] & \"\" as ID, mark, ided, price, rest1 as rest "
                                                         "from Goods where (not hidden) and ([idgoods] & \"\" Like :ID) and "
                                                         "(mark Like :mark) and (((price >=(0 - 0.01)) and "
                                                         "(price<=(10000000 + 0.01))) or IsNull(price))"),
                                          {QStringLiteral("1%"), QStringLiteral("%молоко%")});
                });
    }
    if (directRows != ourRows)
        die(QStringLiteral("search: %1 rows directly, %2 through dalsrv").arg(directRows).arg(ourRows));
    std::printf("    (%lld goods found)\n", qlonglong(ourRows));
    set.Close();
    benchLiveSearch(db, connection, o);
    sqlite3_close(db);
}

// 3. One payment as the workstation makes it: new document, its rows, the stock move, the payment.
// The new document is the one with the key the server gave it; a server that names none leaves the
// seller's last one, as the workstation then takes it.
void payment(TSocketConnection &c, int seller, qint64 sharedGoods, qint64 ownGoods)
{
    const QDateTime now = QDateTime::currentDateTime();
    TApplyResult r = c.ApplyUpdates(QStringLiteral("provSales"),
                                    {{TDeltaRecord::Insert, {},
                                      {{QStringLiteral("idsl"), QVariant()}, {QStringLiteral("idprsn"), seller},
                                       {QStringLiteral("idpokup"), 0}, {QStringLiteral("saledata"), now.date().startOfDay()},
                                       {QStringLiteral("saletime"), now}, {QStringLiteral("idkind"), 2},
                                       {QStringLiteral("done"), false}}}},
                                    0, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (r.ErrorCount)
        throw Exception(r.Messages.join(QLatin1Char(';')));
    TRemoteResult sales = c.Open(QStringLiteral("provSales"),
                                 QStringLiteral("select idsl, idprsn, idpokup, saledata, saletime, idkind, done from Sales "
                                                "where (saledata=Date()) and (idprsn=:idprsn)"),
                                 {seller});
    qint64 idsl = r.InsertedKeys.value(0).toLongLong();
    for (const QVariantList &row : sales.TakeRows())
        if (r.InsertedKeys.isEmpty())
            idsl = std::max(idsl, row.at(0).toLongLong());
    r = c.ApplyUpdates(QStringLiteral("provDetails"),
                       {{TDeltaRecord::Insert, {},
                         {{QStringLiteral("idoper"), -1}, {QStringLiteral("idsl"), idsl}, {QStringLiteral("idgoods"), sharedGoods},
                          {QStringLiteral("amount"), 1.0}, {QStringLiteral("price"), 10.0}}},
                        {TDeltaRecord::Insert, {},
                         {{QStringLiteral("idoper"), -2}, {QStringLiteral("idsl"), idsl}, {QStringLiteral("idgoods"), ownGoods},
                          {QStringLiteral("amount"), 2.0}, {QStringLiteral("price"), 5.0}}}},
                       0, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (r.ErrorCount)
        throw Exception(r.Messages.join(QLatin1Char(';')));
    const QDateTime serverTime = c.Open(QStringLiteral("provSelect"), QStringLiteral("select servertime from SrvrTime"), {})
                                     .TakeRows().value(0).value(0).toDateTime();
    c.Execute(QStringLiteral("provExecute"),
              QStringLiteral("update Journal j inner join Goods g on g.idgoods = j.idgoods set j.zak = g.zak, "
                             "j.idnakl=:idnakl, j.catnomer = g.catnomer, j.saletime=:saletime, j.frest = (g.rest1 - j.amount), "
                             "g.rest1 = (g.rest1 - j.amount) where j.idsl =:idsl"),
              {1, serverTime, idsl});
    c.Execute(QStringLiteral("provExecute"),
              QStringLiteral("update Sales set done = true, saletime =:saletime, idpokup =:idpokup  where idsl =:idsl"),
              {serverTime, 0, idsl});
}

qint64 integer(dalsrv::Database &db, const QString &sql)
{
    dalsrv::Statement s(db, sql);
    s.step();
    return s.columnInt(0);
}

double restOf(dalsrv::Database &db, qint64 idgoods)
{
    dalsrv::Statement s(db, QStringLiteral("SELECT rest1 FROM Goods WHERE idgoods = ?"));
    s.bind(1, idgoods);
    s.step();
    return s.column(0).toDouble();
}

struct PaymentRun
{
    double perSecond = 0;
    double p99Ms = 0;
    double medianMs = 0;
    double cpuMsPerPayment = 0; // the server's processor time
};

// Every till pays its sequences at once against a fresh server on the database; each payment is
// checked afterwards: none lost (each a paid document with its two moved rows), exact stock. Any
// fault ends the benchmark with an error.
PaymentRun runPayments(const QString &program, const QString &dbPath, Options o, int tills)
{
    o.clients = tills;
    {
        dalsrv::ServerClock clock;
        dalsrv::Database db(dbPath, clock);
        // Goods 1 is sold by every client; each client also sells goods of its own.
        db.exec(QStringLiteral("UPDATE Goods SET rest1 = 1000000 WHERE idgoods <= %1").arg(o.clients + 1));
    }
    DalsrvProcess server(dbPath, program);
    std::atomic<int> errors{0};
    QStringList firstError;
    std::mutex lock;
    std::vector<double> latencies;
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> clients;
    for (int c = 0; c < o.clients; ++c)
        clients.emplace_back([&, c] {
            TSocketConnection connection;
            connection.SetHost(server.host());
            std::vector<double> mine;
            for (int i = 0; i < o.sequences; ++i) {
                QElapsedTimer one;
                one.start();
                try {
                    payment(connection, 1000 + c, 1, 2 + c);
                    mine.push_back(double(one.nsecsElapsed()) / 1e6);
                } catch (const Exception &e) {
                    ++errors;
                    std::lock_guard guard(lock);
                    if (firstError.isEmpty())
                        firstError << e.Message();
                }
            }
            std::lock_guard guard(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    for (auto &thread : clients)
        thread.join();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const double cpuSeconds = server.cpuSeconds();

    dalsrv::ServerClock clock;
    dalsrv::Database db(dbPath, clock);
    const qint64 expected = qint64(o.clients) * o.sequences;
    const qint64 paid = integer(db, QStringLiteral("SELECT count(*) FROM Sales WHERE idprsn >= 1000 AND done <> 0"));
    const qint64 moved = integer(db, QStringLiteral("SELECT count(*) FROM Journal j INNER JOIN Sales s ON s.idsl = j.idsl "
                                                    "WHERE s.idprsn >= 1000 AND s.done <> 0 AND j.frest IS NOT NULL"));
    int wrongStock = restOf(db, 1) != 1000000.0 - double(expected) ? 1 : 0;
    for (int c = 0; c < o.clients; ++c)
        if (restOf(db, 2 + c) != 1000000.0 - 2.0 * o.sequences)
            ++wrongStock;
    if (errors || paid != expected || moved != 2 * expected || wrongStock)
        die(QStringLiteral("%1: %2 errors, %3 of %4 payments paid, %5 rows moved, %6 goods with wrong stock%7")
                .arg(program)
                .arg(errors.load())
                .arg(paid)
                .arg(expected)
                .arg(moved)
                .arg(wrongStock)
                .arg(firstError.isEmpty() ? QString() : QStringLiteral("; first error: ") + firstError.first()));
    std::sort(latencies.begin(), latencies.end());
    const size_t p99 = std::max<size_t>(1, size_t(std::ceil(0.99 * double(latencies.size())))) - 1;
    return {double(expected) / seconds, latencies[p99], latencies[latencies.size() / 2], cpuSeconds * 1000.0 / double(expected)};
}

// A fresh copy of the catalogue for each run, so that every run starts from the same database.
QString freshCopy(const QString &catalogue, const QString &folder, int run)
{
    const QString path = QStringLiteral("%1/payments-%2.db").arg(folder).arg(run);
    QFile::remove(path);
    if (!QFile::copy(catalogue, path))
        die(QStringLiteral("cannot copy the catalogue to %1").arg(path));
    return path;
}

// 4. Large requests. An apply of sale rows written straight as bytes, about `bytes` long: the rows a
// till would send, each with a catalogue number of some length. `unusual` adds a key of no meaning,
// which sends the request the general way, read whole as a tree.
QByteArray largeApplyFrame(qint64 bytes, bool unusual, qint64 *records)
{
    QByteArray record;
    const auto row = [&](int i) {
        record.clear();
        protocol::cbor::appendMapHead(record, 2);
        protocol::cbor::appendText(record, QStringLiteral("kind"));
        protocol::cbor::appendText(record, QStringLiteral("insert"));
        protocol::cbor::appendText(record, QStringLiteral("new"));
        protocol::cbor::appendMapHead(record, 6);
        const std::pair<QString, QVariant> values[] = {
            {QStringLiteral("idoper"), -1 - i}, {QStringLiteral("idsl"), 1}, {QStringLiteral("idgoods"), 1 + i % 1000},
            {QStringLiteral("amount"), 1.5}, {QStringLiteral("price"), 10.25},
            {QStringLiteral("catnomer"), QStringLiteral("КН-%1-%2").arg(i).arg(QString(24, QChar(u'x')))}};
        for (const auto &[name, value] : values) {
            protocol::cbor::appendText(record, name);
            protocol::cbor::appendValue(record, value);
        }
        return record;
    };
    const qint64 count = bytes / row(0).size();
    QByteArray frame(4, Qt::Uninitialized);
    frame.reserve(qsizetype(bytes + 1024));
    protocol::cbor::appendMapHead(frame, unusual ? 6 : 5);
    QList<std::pair<QString, QVariant>> head{{QStringLiteral("id"), 1}, {QStringLiteral("op"), QStringLiteral("apply")},
                                             {QStringLiteral("provider"), QStringLiteral("provDetails")},
                                             {QStringLiteral("max_errors"), 0}};
    if (unusual)
        head.append({QStringLiteral("note"), QStringLiteral("by hand")});
    for (const auto &[name, value] : head) {
        protocol::cbor::appendText(frame, name);
        protocol::cbor::appendValue(frame, value);
    }
    protocol::cbor::appendText(frame, QStringLiteral("delta"));
    protocol::cbor::appendArrayHead(frame, quint64(count));
    for (int i = 0; i < count; ++i)
        frame.append(row(i));
    protocol::finishFrame(frame);
    *records = count;
    return frame;
}

// One request on a plain socket: the reply's body.
QByteArray exchange(int fd, const QByteArray &frame)
{
    if (!sendAll(fd, frame.constData(), size_t(frame.size())))
        die(QStringLiteral("dalsrv closed the connection"));
    protocol::FrameDecoder decoder;
    for (;;) {
        if (auto body = decoder.nextBody())
            return *body;
        if (protocol::receiveFrameBytes(fd, decoder) <= 0)
            die(QStringLiteral("dalsrv closed the connection"));
    }
}

// A large request of one form, and how to tell that it was answered as asked.
struct LargeRequest
{
    const char *form;
    dalsrv::RequestForm charged; // the server's reckoning of what it holds for it
    QByteArray frame;
    QString op;
    std::function<bool(const protocol::Reply &)> served;
};

QList<LargeRequest> largeRequests(qint64 bytes, qint64 *applyRecords)
{
    qint64 records = 0, unusualRecords = 0;
    QByteArray apply = largeApplyFrame(bytes, false, &records);
    QByteArray unusual = largeApplyFrame(bytes, true, &unusualRecords);
    *applyRecords = records;
    const QString text(int(bytes), QChar(u'x'));
    return {
        {"apply", dalsrv::RequestForm::Apply, apply, QStringLiteral("apply"),
         [records](const protocol::Reply &r) { return r.ok && r.errors == 0 && r.keys.size() == records; }},
        {"apply in an unusual form", dalsrv::RequestForm::Tree, unusual, QStringLiteral("apply"),
         [unusualRecords](const protocol::Reply &r) { return r.ok && r.errors == 0 && r.keys.size() == unusualRecords; }},
        {"connection check", dalsrv::RequestForm::DataRequest,
         protocol::dataRequestFrame(1, QStringLiteral("provPerson"), text), QStringLiteral("request"),
         [n = text.size()](const protocol::Reply &r) { return r.ok && r.data.toString().size() == n; }},
        {"statement", dalsrv::RequestForm::Statement,
         protocol::encodeFrame(protocol::executeRequest(1, QStringLiteral("provExecute"),
                                                        QStringLiteral("select idprsn from Person where name = '%1'").arg(text), {})),
         QStringLiteral("execute"), [](const protocol::Reply &r) { return r.ok; }},
    };
}

struct MemoryRun
{
    double grownMb = 0; // the peak resident memory over what the server held before
    int served = 0;
    int refused = 0; // for want of memory
    int failed = 0;  // for another cause, the first of them in `failure`
    QString failure;
};

// `clients` send the request at once to a fresh server; every reply is checked.
MemoryRun requestMemory(const QString &program, const QStringList &args, const QString &dbPath, const LargeRequest &request,
                        int clients)
{
    DalsrvProcess server(dbPath, program, args);
    std::vector<int> sockets;
    const QByteArray hello = protocol::encodeFrame(protocol::helloRequest());
    for (int c = 0; c < clients; ++c) {
        sockets.push_back(connectTo(quint16(server.host().section(QLatin1Char(':'), -1).toUInt()), "dalsrv"));
        if (!protocol::readReply(protocol::decodeFrameBody(exchange(sockets.back(), hello)), QStringLiteral("hello")).ok)
            die(QStringLiteral("%1 refused the hello").arg(program));
    }
    const qint64 before = testenv::ProcessStatusKb(server.pid(), "VmRSS:");
    MemoryRun run;
    std::mutex lock;
    std::vector<std::thread> senders;
    for (int fd : sockets)
        senders.emplace_back([&, fd] {
            const protocol::Reply r = protocol::readReply(protocol::decodeFrameBody(exchange(fd, request.frame)), request.op);
            std::lock_guard guard(lock);
            if (request.served(r)) {
                ++run.served;
            } else if (!r.ok && r.errorClass == QLatin1String(protocol::errorclass::Busy)) {
                ++run.refused;
            } else if (!run.failed++) {
                run.failure = r.ok ? r.messages.value(0) : r.errorMessage;
            }
        });
    for (std::thread &t : senders)
        t.join();
    run.grownMb = double(testenv::ProcessStatusKb(server.pid(), "VmHWM:") - before) / 1024.0;
    for (int fd : sockets)
        ::close(fd);
    return run;
}

// One request of each form, each on a fresh server with room for it; then --request-clients applies
// at once on a server with its default bound. The baseline build, when given, alike.
void benchRequestMemory(const QString &catalogue, const QString &folder, const Options &o)
{
    qint64 records = 0;
    const QList<LargeRequest> requests = largeRequests(qint64(o.requestMb) * 1000 * 1000, &records);
    const double mb = double(requests.first().frame.size()) / 1e6;
    const bool compared = !o.baselineDalsrv.isEmpty();
    std::printf("memory for large requests of %.1f MB: the peak resident memory of dalsrv over what it held before, "
                "as a multiple of the request (the apply: %lld sale rows)\n", mb, qlonglong(records));
    int copy = 1000;
    const QStringList roomy{QStringLiteral("--request-memory"), QStringLiteral("65536")};
    const auto one = [&](const QString &program, const QStringList &args, const LargeRequest &r) {
        const MemoryRun run = requestMemory(program, args, freshCopy(catalogue, folder, copy++), r, 1);
        if (run.served != 1)
            die(QStringLiteral("%1: the %2 failed: %3").arg(program, QLatin1String(r.form), run.failure));
        return run.grownMb / (double(r.frame.size()) / 1e6);
    };
    for (const LargeRequest &r : requests) {
        const double ours = one(QStringLiteral(DALSRV_PATH), roomy, r);
        const double reckoned = double(dalsrv::workingMemory(r.charged, r.frame.size())) / double(r.frame.size());
        // Held to what the server reckons it holds for such a request.
        bench::printRatio(QStringLiteral("memory of a large %1").arg(QLatin1String(r.form)),
                          QStringLiteral("%1dalsrv %2   reckoned %3")
                              .arg(compared ? QStringLiteral("baseline %1   ").arg(one(o.baselineDalsrv, {}, r), 5, 'f', 2) : QString())
                              .arg(ours, 5, 'f', 2)
                              .arg(reckoned, 5, 'f', 2),
                          ours / reckoned, 1.0);
    }
    const auto many = [&](const QString &program) {
        const MemoryRun run = requestMemory(program, {}, freshCopy(catalogue, folder, copy++), requests.first(), o.requestClients);
        std::printf("  %d applies at once, as a multiple of one: %s %.2f (%d served, %d refused for memory, %d failed%s)\n",
                    o.requestClients, program == QLatin1String(DALSRV_PATH) ? "dalsrv" : "baseline", run.grownMb / mb,
                    run.served, run.refused, run.failed, run.failed ? qPrintable(QStringLiteral(": ") + run.failure) : "");
    };
    if (compared)
        many(o.baselineDalsrv);
    many(QStringLiteral(DALSRV_PATH));
}

// The tills paying at once, and one till paying alone: with tills served in turn, a payment waits
// at most for one payment of each other till, so its 99th percentile is held against
// 2 x tills x the median of one till alone.
void benchPayments(const QString &catalogue, const QString &folder, const Options &o)
{
    const bool compared = !o.baselineDalsrv.isEmpty();
    std::vector<PaymentRun> base, ours, baseAlone, oursAlone;
    int copy = 0;
    for (int run = 0; run < o.runs; ++run) {
        if (compared) {
            baseAlone.push_back(runPayments(o.baselineDalsrv, freshCopy(catalogue, folder, copy++), o, 1));
            base.push_back(runPayments(o.baselineDalsrv, freshCopy(catalogue, folder, copy++), o, o.clients));
        }
        oursAlone.push_back(runPayments(QStringLiteral(DALSRV_PATH), freshCopy(catalogue, folder, copy++), o, 1));
        ours.push_back(runPayments(QStringLiteral(DALSRV_PATH), freshCopy(catalogue, folder, copy++), o, o.clients));
    }
    const auto median = [](const std::vector<PaymentRun> &runs, double PaymentRun::*what) {
        std::vector<double> values;
        for (const PaymentRun &r : runs)
            values.push_back(r.*what);
        return bench::median(values);
    };
    // The build measured is held to the bound; the one before a change is only shown beside it.
    const auto report = [&](const char *label, const std::vector<PaymentRun> &runs, const std::vector<PaymentRun> &alone,
                            double bound) {
        QStringList each;
        for (const PaymentRun &r : runs)
            each << QString::number(r.perSecond, 'f', 0);
        const double target = 2.0 * o.clients * median(alone, &PaymentRun::medianMs);
        const double p99 = median(runs, &PaymentRun::p99Ms);
        std::printf("  %-9s %6.0f payments/s   p99 %7.1f ms   server processor %6.3f ms a payment   (payments/s of each run: %s)\n",
                    label, median(runs, &PaymentRun::perSecond), p99, median(runs, &PaymentRun::cpuMsPerPayment),
                    qPrintable(each.join(QLatin1Char(' '))));
        bench::printRatio(QStringLiteral("payments' p99 over 2 x tills x alone, %1").arg(QLatin1String(label)),
                          QString::asprintf("one till alone: median %.2f ms a payment", median(alone, &PaymentRun::medianMs)),
                          p99 / target, bound);
    };
    std::printf("%d tills x %d payments, median of %d runs:\n", o.clients, o.sequences, o.runs);
    if (compared)
        report("baseline", base, baseAlone, 0);
    report("dalsrv", ours, oursAlone, 1.0);
    if (compared) {
        // A change may cost nothing measurable on the normal path: within 5 % of the build before it.
        const auto against = [&](const char *what, double PaymentRun::*measure, bool higherIsBetter) {
            const double before = median(base, measure), now = median(ours, measure);
            bench::printRatio(QLatin1String(what), QString::asprintf("baseline %9.3f   dalsrv %9.3f", before, now),
                              higherIsBetter ? before / now : now / before, 1.05);
        };
        against("payments per second, baseline over dalsrv", &PaymentRun::perSecond, true);
        against("payments' p99, dalsrv over baseline", &PaymentRun::p99Ms, false);
        against("server processor a payment, dalsrv over baseline", &PaymentRun::cpuMsPerPayment, false);
    }
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption goods(QStringLiteral("goods"), QStringLiteral("Catalogue size."), QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption requests(QStringLiteral("requests"), QStringLiteral("Data requests per run."), QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption clients(QStringLiteral("clients"), QStringLiteral("Concurrent clients."), QStringLiteral("N"), QStringLiteral("32"));
    const QCommandLineOption sequences(QStringLiteral("sequences"), QStringLiteral("Payments per client."), QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption echo(QStringLiteral("echo"), QStringLiteral("Internal: run the baseline's echo server."));
    const QCommandLineOption pinned(QStringLiteral("pin"), QStringLiteral("Measure the round trips and queries on one CPU."));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs per measurement."), QStringLiteral("K"), QStringLiteral("7"));
    const QCommandLineOption baseline(QStringLiteral("baseline-dalsrv"),
                                      QStringLiteral("Another build of dalsrv to compare the payments with."), QStringLiteral("PATH"));
    const QCommandLineOption paymentsOnly(QStringLiteral("payments-only"), QStringLiteral("Measure the payments alone."));
    const QCommandLineOption queriesOnly(QStringLiteral("queries-only"),
                                         QStringLiteral("Measure the connection check, the goods open and the searches alone."));
    const QCommandLineOption largeOnly(QStringLiteral("large-requests-only"), QStringLiteral("Measure the memory for large requests alone."));
    const QCommandLineOption requestMb(QStringLiteral("request-mb"), QStringLiteral("Size of a large request."), QStringLiteral("MB"), QStringLiteral("60"));
    const QCommandLineOption requestClients(QStringLiteral("request-clients"), QStringLiteral("Large requests sent at once."),
                                            QStringLiteral("N"), QStringLiteral("8"));
    parser.addOptions({goods, requests, clients, sequences, runs, echo, pinned, baseline, paymentsOnly, queriesOnly, largeOnly, requestMb, requestClients});
    parser.process(app);
    if (parser.isSet(echo))
        return runEcho(parser.positionalArguments().value(0).toLongLong(), parser.positionalArguments().value(1).toLongLong());
    Options o;
    o.goods = parser.value(goods).toInt();
    o.requests = parser.value(requests).toInt();
    o.clients = parser.value(clients).toInt();
    o.sequences = parser.value(sequences).toInt();
    o.runs = std::max(1, parser.value(runs).toInt());
    o.baselineDalsrv = parser.value(baseline);
    o.requestMb = std::max(1, parser.value(requestMb).toInt());
    o.requestClients = std::max(1, parser.value(requestClients).toInt());
    const bool pin = parser.isSet(pinned);

    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("catalogue.db"));
    {
        dalsrv::ServerClock clock;
        dalsrv::Database db(dbPath, clock);
        dalsrv::createSchema(db);
        dalsrv::generateCatalogue(db, o.goods);
        // The open document that the large applies write their rows into.
        db.exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, idpokup, saledata, idkind, done) VALUES (1, 1, 0, '%1', 2, 0)")
                    .arg(clock.now().date().toString(Qt::ISODate) + QStringLiteral(" 00:00:00.000")));
    }
    // The round trips are measured as tills meet them, on every CPU. On a virtual machine a wake-up
    // on another, idle CPU costs tens of microseconds at random, to the baseline as to dalsrv, so a
    // run of either may be several times slower than the next: the runs alternate and the medians
    // count. --pin puts both sides on one CPU, where that does not happen; the concurrent payments
    // always get every CPU.
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    if (pin) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one); // children (dalsrv, the echo) inherit it
    }
    if (parser.isSet(largeOnly)) {
        sched_setaffinity(0, sizeof all, &all);
        benchRequestMemory(dbPath, dir.path(), o);
        return 0;
    }
    if (!parser.isSet(paymentsOnly)) {
        DalsrvProcess server(dbPath);
        benchDataRequest(server, o);
        benchQueries(server, dbPath, o);
    }
    if (parser.isSet(queriesOnly))
        return 0;
    sched_setaffinity(0, sizeof all, &all); // the payments get every CPU back; their servers start after this
    benchPayments(dbPath, dir.path(), o);
    if (!parser.isSet(paymentsOnly))
        benchRequestMemory(dbPath, dir.path(), o);
    return 0;
}
