// dalsrv under faults and load, as a process: sessions capped and refused cleanly, the listener
// surviving a lack of threads and descriptors, bounded memory for large results and statements,
// clients that stop reading or leave, statement deadlines and a quick stop. System limits are
// lowered on the server process alone, never on the machine.

#include "ServerProcess.h"
#include "TestEnv.h"

#include "protocol/Frame.h"
#include "protocol/RowCodec.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace protocol;
using testenv::RawClient;
using testenv::ServerProcess;

namespace {

constexpr int CatalogueSize = 20000;

// No till sends such a statement: every pair of goods is joined and their names are compared as one
// text, minutes of work on the catalogue, and no row matches.
const QString kSlowQuery = QStringLiteral("select g1.idgoods from Goods g1, Goods g2 where g1.mark & g2.mark = 'x'");
// The same work under the write lock.
const QString kSlowUpdate = QStringLiteral("update Goods g1 inner join Goods g2 on g1.mark & g2.mark = 'x' set g1.price = 1");

// The numbers of the descriptors a process has open.
QSet<int> openDescriptors(qint64 pid)
{
    QSet<int> used;
    for (const QString &name : QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
        used.insert(name.toInt());
    return used;
}

// The lowest descriptor number the process has free: with its limit there, it can open no more.
int lowestFreeDescriptor(qint64 pid)
{
    const QSet<int> used = openDescriptors(pid);
    int free = 0;
    while (used.contains(free))
        ++free;
    return free;
}

// The processor time a process has used so far, all its threads, in user and system mode.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // After the name in parentheses: state is the first field, utime the 12th and stime the 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Lowers a soft limit of another process for the guard's lifetime.
class ProcessLimit
{
public:
    ProcessLimit(qint64 pid, int resource, rlim_t soft) : m_pid(pid_t(pid)), m_resource(resource)
    {
        rlimit lowered = {soft, RLIM_INFINITY};
        m_ok = ::prlimit(m_pid, __rlimit_resource(m_resource), nullptr, &m_old) == 0;
        lowered.rlim_max = m_old.rlim_max;
        m_ok = m_ok && ::prlimit(m_pid, __rlimit_resource(m_resource), &lowered, nullptr) == 0;
    }
    ~ProcessLimit() { restore(); }
    ProcessLimit(const ProcessLimit &) = delete;
    ProcessLimit &operator=(const ProcessLimit &) = delete;
    bool ok() const { return m_ok; }
    void restore()
    {
        if (m_ok)
            ::prlimit(m_pid, __rlimit_resource(m_resource), &m_old, nullptr);
        m_ok = false;
    }

private:
    pid_t m_pid;
    int m_resource;
    rlimit m_old = {};
    bool m_ok = false;
};

Reply call(RawClient &client, const QCborMap &request, const QString &op, int timeoutMs)
{
    client.sendFrame(request);
    return client.readWholeReply(op, timeoutMs);
}

Reply open(RawClient &client, const QString &sql, int timeoutMs = 30000)
{
    return call(client, openRequest(1, QStringLiteral("provSelect"), sql, {}), QStringLiteral("open"), timeoutMs);
}

Reply execute(RawClient &client, const QString &sql, const QVariantList &params = {}, int timeoutMs = 30000)
{
    return call(client, executeRequest(2, QStringLiteral("provExecute"), sql, params), QStringLiteral("execute"), timeoutMs);
}

// A client that has said hello, or one that failed to.
bool greeted(RawClient &client, quint16 port)
{
    return client.connectTo(port) && client.hello();
}

// An apply of `records` new documents of seller `seller`, written straight as bytes: a QCborMap of
// that many records would take longer to build than the server takes to read it.
QByteArray largeApply(qint64 id, int records, int seller)
{
    QByteArray frame(4, Qt::Uninitialized);
    cbor::appendMapHead(frame, 5);
    cbor::appendText(frame, QStringLiteral("id"));
    cbor::appendInteger(frame, id);
    cbor::appendText(frame, QStringLiteral("op"));
    cbor::appendText(frame, QStringLiteral("apply"));
    cbor::appendText(frame, QStringLiteral("provider"));
    cbor::appendText(frame, QStringLiteral("provSales"));
    cbor::appendText(frame, QStringLiteral("max_errors"));
    cbor::appendInteger(frame, 0);
    cbor::appendText(frame, QStringLiteral("delta"));
    cbor::appendArrayHead(frame, quint64(records));
    QByteArray record;
    cbor::appendMapHead(record, 2);
    cbor::appendText(record, QStringLiteral("kind"));
    cbor::appendText(record, QStringLiteral("insert"));
    cbor::appendText(record, QStringLiteral("new"));
    cbor::appendMapHead(record, 1);
    cbor::appendText(record, QStringLiteral("idprsn"));
    cbor::appendInteger(record, seller);
    frame.reserve(frame.size() + record.size() * records);
    for (int i = 0; i < records; ++i)
        frame.append(record);
    finishFrame(frame);
    return frame;
}

// Enough records that an apply runs for seconds when nothing stops it, and a small share of that
// when something does.
constexpr int LongApplyRecords = 300000;

// True once another connection holds the database's write lock (an apply has begun), within the time.
bool waitForWriter(const QString &path, int timeoutMs = 30000)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    bool held = false;
    while (!held && waited.elapsed() < timeoutMs) {
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        held = rc == SQLITE_BUSY;
        if (rc == SQLITE_OK)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!held)
            QThread::msleep(5);
    }
    sqlite3_close(db);
    return held;
}

// Bytes that the server has not yet read from the connection of the client at `clientPort` (the
// system's count, from /proc/net/tcp); -1 when there is no such connection.
qint64 unreadByServer(quint16 serverPort, quint16 clientPort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = QByteArray(":") + QByteArray::number(serverPort, 16).toUpper().rightJustified(4, '0');
    const QByteArray remote = QByteArray(":") + QByteArray::number(clientPort, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 4 && f[1].endsWith(local) && f[2].endsWith(remote))
            return f[4].mid(f[4].indexOf(':') + 1).toLongLong(nullptr, 16);
    }
    return -1;
}

// Ends a connection with a reset, as a client that crashed or was cut off.
void reset(RawClient &client)
{
    const linger abort = {1, 0};
    ::setsockopt(int(client.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    client.socket().abort();
}

}

class TestDalsrvLimits : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    std::unique_ptr<ServerProcess> startServer(const QStringList &args = {})
    {
        auto server = std::make_unique<ServerProcess>(m_path, args);
        if (!server->start())
            qWarning("dalsrv did not start: %s", qPrintable(server->errorOutput()));
        return server;
    }

    qint64 documentsOf(int seller)
    {
        dalsrv::ServerClock clock;
        dalsrv::Database db(m_path, clock);
        dalsrv::Statement s(db, QStringLiteral("SELECT count(*) FROM Sales WHERE idprsn = ?"));
        s.bind(1, seller);
        s.step();
        return s.columnInt(0);
    }

    qint64 personCount()
    {
        dalsrv::ServerClock clock;
        dalsrv::Database db(m_path, clock);
        dalsrv::Statement s(db, QStringLiteral("SELECT count(*) FROM Person"));
        s.step();
        return s.columnInt(0);
    }

private slots:
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("shop.db"));
        dalsrv::ServerClock clock;
        dalsrv::Database db(m_path, clock);
        dalsrv::createSchema(db);
        dalsrv::generateCatalogue(db, CatalogueSize);
    }

    // Past --max-clients a new client is told so and let go; once a session ends there is room again.
    void sessionsAreCapped()
    {
        const auto server = startServer({QStringLiteral("--max-clients"), QStringLiteral("2")});
        RawClient first, second, third;
        QVERIFY(greeted(first, server->port()));
        QVERIFY(greeted(second, server->port()));
        QVERIFY(third.connectTo(server->port()));
        third.sendFrame(helloRequest());
        const auto refusal = third.readReply();
        QVERIFY(refusal);
        const Reply r = readReply(*refusal, QStringLiteral("hello"));
        QVERIFY(!r.ok);
        QCOMPARE(r.errorClass, QStringLiteral("ServerBusy"));
        QVERIFY(third.closedByPeer());

        first.socket().disconnectFromHost();
        bool servedAgain = false;
        for (int attempt = 0; attempt < 50 && !servedAgain; ++attempt) { // the session takes a moment to end
            RawClient next;
            servedAgain = greeted(next, server->port());
            if (!servedAgain)
                QThread::msleep(100);
        }
        QVERIFY(servedAgain);
    }

    // A connection that says nothing holds a session only for a few seconds.
    void silentConnectionsAreClosed()
    {
        const auto server = startServer();
        RawClient silent;
        QVERIFY(silent.connectTo(server->port()));
        const auto reply = silent.readReply(10000);
        QVERIFY(reply);
        const Reply r = readReply(*reply, QStringLiteral("hello"));
        QVERIFY(!r.ok);
        QVERIFY2(r.errorMessage.contains(QLatin1String("hello")), qPrintable(r.errorMessage));
        QVERIFY(silent.closedByPeer());
    }

    // When the system gives no thread for a session (here: no room for its stack), that one client
    // is refused and the server goes on.
    void aSessionWithoutAThreadIsRefusedAlone()
    {
        const auto server = startServer();
        const qint64 vmKb = testenv::ProcessStatusKb(server->pid(), "VmSize:");
        QVERIFY(vmKb > 0);
        {
            ProcessLimit noRoom(server->pid(), RLIMIT_AS, rlim_t(vmKb + 1024) * 1024);
            QVERIFY(noRoom.ok());
            RawClient refused;
            QVERIFY(refused.connectTo(server->port()));
            refused.sendFrame(helloRequest());
            const auto reply = refused.readReply(10000);
            if (reply)
                QCOMPARE(readReply(*reply, QStringLiteral("hello")).errorClass, QStringLiteral("ServerBusy"));
            QVERIFY(refused.closedByPeer());
        }
        RawClient later;
        QVERIFY(greeted(later, server->port()));
        QCOMPARE(execute(later, QStringLiteral("select idprsn from Person")).ok, true);
    }

    // Whatever goes wrong in a session (here: no memory for a request of 60 MB) ends that session
    // only, and is written to the log.
    void anErrorInASessionEndsThatSessionOnly()
    {
        const auto server = startServer();
        RawClient greedy, other;
        QVERIFY(greeted(greedy, server->port()));
        QVERIFY(greeted(other, server->port()));
        {
            ProcessLimit noRoom(server->pid(), RLIMIT_AS, rlim_t(testenv::ProcessStatusKb(server->pid(), "VmSize:") + 24 * 1024) * 1024);
            QVERIFY(noRoom.ok());
            greedy.sendFrame(dataRequest(1, QStringLiteral("provPerson"), QString(30 * 1024 * 1024, u'ж')));
            QVERIFY(greedy.closedByPeer());
        }
        QCOMPARE(call(other, dataRequest(2, QStringLiteral("provPerson"), 5), QStringLiteral("request"), 5000).data, QVariant(qint64(5)));
        QVERIFY(server->stop());
        const QString log = server->errorOutput();
        QVERIFY2(log.contains(QLatin1String("a session ended on an error")), qPrintable(log));
    }

    // An accept that fails for want of descriptors does not end the listening, nor does the listener
    // spin on the connection that waits: it rests between tries, also once it has served a client
    // (whose accepts ended on an empty queue), and says so once. Once descriptors are free, the
    // client that waited and new ones are served.
    void acceptingResumesOnceDescriptorsAreFree_data()
    {
        QTest::addColumn<bool>("servedBefore");
        QTest::newRow("a fresh server") << false;
        QTest::newRow("after serving a client") << true;
    }

    void acceptingResumesOnceDescriptorsAreFree()
    {
        QFETCH(bool, servedBefore);
        const auto server = startServer();
        if (servedBefore) {
            const QSet<int> idle = openDescriptors(server->pid());
            {
                RawClient first;
                QVERIFY(greeted(first, server->port()));
            }
            // Its session ends and gives its descriptors back, below the limit about to be set.
            QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(server->pid()), idle, 5000);
        }
        ProcessLimit noDescriptors(server->pid(), RLIMIT_NOFILE, rlim_t(lowestFreeDescriptor(server->pid())));
        QVERIFY(noDescriptors.ok());
        RawClient waiting;
        QVERIFY(waiting.connectTo(server->port())); // queued by the system, not yet accepted
        waiting.sendFrame(helloRequest());
        const double cpuBefore = cpuSeconds(server->pid());
        QElapsedTimer wall;
        wall.start();
        QVERIFY(!waiting.readReply(500));
        const double busy = (cpuSeconds(server->pid()) - cpuBefore) / (double(wall.elapsed()) / 1000.0);
        QVERIFY2(busy < 0.2, qPrintable(QStringLiteral("the server was busy %1% of the time").arg(busy * 100, 0, 'f', 0)));
        noDescriptors.restore();
        const auto reply = waiting.readReply(10000);
        QVERIFY(reply);
        QVERIFY(readReply(*reply, QStringLiteral("hello")).ok);
        RawClient next;
        QVERIFY(greeted(next, server->port()));
        QVERIFY(server->stop());
        const QString log = server->errorOutput();
        QCOMPARE(log.count(QLatin1String("cannot accept a connection")), 1);
        QCOMPARE(log.count(QLatin1String("accepting connections again")), 1);
    }

    // Tills that connect at once while the server is busy wait in the system's queue; a queue of
    // the system's default length (50 in Qt) would leave the rest unanswered.
    void connectionsQueueAsLongAsTheSystemAllows()
    {
        constexpr int Clients = 120;
        QFile somaxconn(QStringLiteral("/proc/sys/net/core/somaxconn"));
        if (!somaxconn.open(QIODevice::ReadOnly) || somaxconn.readAll().trimmed().toInt() < Clients)
            QSKIP("the system allows a shorter queue than this test needs");
        const auto server = startServer();
        server->pause(); // accepts nothing: every connection waits in the queue
        std::vector<int> sockets;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < Clients; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            sockets.push_back(fd);
        }
        int established = 0;
        QElapsedTimer waited;
        waited.start();
        while (established < Clients && waited.elapsed() < 3000) {
            established = 0;
            for (int fd : sockets) {
                pollfd p = {fd, POLLOUT, 0};
                int error = 0;
                socklen_t length = sizeof error;
                if (::poll(&p, 1, 0) > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                    ++established;
            }
            QThread::msleep(50);
        }
        for (int fd : sockets)
            ::close(fd);
        server->resume();
        QCOMPARE(established, Clients);
    }

    // A result of any size goes out in parts as it is read, never built whole: with the server's
    // address space limited to 1 GiB more than it uses, a cross join of the catalogue streams past
    // twice what one frame could hold while the server's memory hardly grows; the client leaving
    // stops it, and the server goes on. An execute of a select counts its rows without building them.
    void largeResultsAreSentInBoundedMemory()
    {
        const auto server = startServer();
        ProcessLimit bounded(server->pid(), RLIMIT_AS, rlim_t(testenv::ProcessStatusKb(server->pid(), "VmSize:") + 1024 * 1024) * 1024);
        QVERIFY(bounded.ok());
        {
            RawClient client;
            QVERIFY(greeted(client, server->port()));
            const qint64 residentKb = testenv::ProcessStatusKb(server->pid(), "VmRSS:");
            client.sendFrame(openRequest(1, QStringLiteral("provSelect"),
                                         QStringLiteral("select g1.idgoods, g1.mark, g2.mark from Goods g1, Goods g2"), {}));
            qint64 received = 0, rows = 0;
            while (received <= 2 * qint64(MaxFrameSize)) {
                const auto frame = client.readReply();
                QVERIFY(frame);
                const QByteArray body = QCborValue(*frame).toCbor();
                const Reply part = readOpenReply(body, rows == 0 ? OpenFrame::First : OpenFrame::Part);
                QVERIFY2(part.ok, qPrintable(part.errorMessage));
                QCOMPARE(part.id, 1);
                QVERIFY(part.more);
                QVERIFY(body.size() < 4 * 1024 * 1024);
                const qint64 count = cbor::Reader(part.rowData, part.rowsPos).arrayHead();
                QVERIFY(count > 0);
                rows += count;
                received += body.size();
            }
            QVERIFY(rows > 1000000);
            const qint64 grownKb = testenv::ProcessStatusKb(server->pid(), "VmRSS:") - residentKb;
            QVERIFY2(grownKb < 64 * 1024, qPrintable(QStringLiteral("%1 kB more").arg(grownKb)));
            reset(client);
        }
        RawClient client;
        QVERIFY(greeted(client, server->port()));
        const Reply counted = execute(client, QStringLiteral("select g1.idgoods from Goods g1, Goods g2 where g2.idgoods <= 500"));
        QVERIFY2(counted.ok, qPrintable(counted.errorMessage));
        QCOMPARE(counted.rowsAffected, qint64(CatalogueSize) * 500);
        const Reply one = open(client, QStringLiteral("select idgoods from Goods where idgoods = 1"));
        QVERIFY2(one.ok, qPrintable(one.errorMessage));
        QCOMPARE(one.rows, (QList<QVariantList>{{qint64(1)}}));
    }

    // Compiled statements are kept for reuse, but not without bound: forty statements of 4 MB each
    // must not stay in memory.
    void largeStatementsAreNotKept()
    {
        const auto server = startServer();
        ProcessLimit bounded(server->pid(), RLIMIT_AS, rlim_t(testenv::ProcessStatusKb(server->pid(), "VmSize:") + 2 * 1024 * 1024) * 1024);
        RawClient client;
        QVERIFY(greeted(client, server->port()));
        const QString filler(4 * 1024 * 1024, u'x');
        auto run = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const Reply r = execute(client, QStringLiteral("select idprsn from Person where name = '%1%2'").arg(i).arg(filler));
                if (!r.ok)
                    return false;
            }
            return true;
        };
        QVERIFY(run(0, 5)); // the server's buffers grow to their working size
        const qint64 before = testenv::ProcessStatusKb(server->pid(), "VmRSS:");
        QVERIFY(run(5, 40));
        const qint64 grown = testenv::ProcessStatusKb(server->pid(), "VmRSS:") - before;
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("%1 kB kept").arg(grown)));
    }

    // A client that stops reading and then drops the connection gets nothing more run: the requests
    // it had sent after the one whose reply could not be written are not carried out.
    void nothingMoreRunsForAClientThatStoppedReading()
    {
        const auto server = startServer();
        const qint64 people = personCount();
        RawClient client;
        QVERIFY(greeted(client, server->port()));
        // A reply of some 30 MB that the client does not read, then twenty inserts.
        QByteArray requests = encodeFrame(
            openRequest(1, QStringLiteral("provSelect"), QStringLiteral("select g1.mark from Goods g1, Goods g2 where g2.idgoods <= 50"), {}));
        for (int i = 0; i < 20; ++i)
            requests += encodeFrame(executeRequest(2 + i, QStringLiteral("provExecute"),
                                                   QStringLiteral("insert into Person(name) values(:name)"), {QStringLiteral("p%1").arg(i)}));
        client.sendBytes(requests);
        QVERIFY(client.socket().waitForReadyRead(30000)); // the server is writing the large reply
        QThread::msleep(300);                              // and has filled what the sockets hold
        reset(client);
        QVERIFY(server->stop()); // the session has ended, or ends now
        QCOMPARE(personCount(), people);
    }

    // A statement runs at most --statement-timeout: one that takes longer is stopped with a message
    // that says so, and a till waiting for its write lock is served instead of failing.
    void statementsStopAtTheirDeadline()
    {
        const auto server = startServer({QStringLiteral("--statement-timeout"), QStringLiteral("1")});
        RawClient runaway, till;
        QVERIFY(greeted(runaway, server->port()));
        QVERIFY(greeted(till, server->port()));
        runaway.sendFrame(executeRequest(1, QStringLiteral("provExecute"), kSlowUpdate, {}));
        QThread::msleep(200); // the update holds the write lock
        const Reply served = execute(till, QStringLiteral("insert into Person(name) values('Вера')"));
        QVERIFY2(served.ok, qPrintable(served.errorMessage));
        const auto stopped = runaway.readReply(30000);
        QVERIFY(stopped);
        const Reply r = readReply(*stopped, QStringLiteral("execute"));
        QVERIFY(!r.ok);
        QVERIFY2(r.errorMessage.contains(QLatin1String("longer than")), qPrintable(r.errorMessage));
        const Reply query = open(runaway, kSlowQuery);
        QVERIFY(!query.ok);
        QVERIFY2(query.errorMessage.contains(QLatin1String("longer than")), qPrintable(query.errorMessage));
        QVERIFY(open(runaway, QStringLiteral("select idgoods from Goods where idgoods = 1")).ok);
    }

    // A statement whose client has gone is stopped: it no longer holds the write lock that other
    // tills wait for.
    void aStatementWhoseClientLeftIsStopped()
    {
        const auto server = startServer({QStringLiteral("--statement-timeout"), QStringLiteral("600")});
        RawClient gone, till;
        QVERIFY(greeted(gone, server->port()));
        QVERIFY(greeted(till, server->port()));
        gone.sendFrame(executeRequest(1, QStringLiteral("provExecute"), kSlowUpdate, {}));
        QThread::msleep(300);
        gone.socket().disconnectFromHost();
        const Reply served = execute(till, QStringLiteral("insert into Person(name) values('Глеб')"));
        QVERIFY2(served.ok, qPrintable(served.errorMessage));
    }

    // SIGTERM stops a running statement: the server ends within 2 seconds, cleanly.
    void sigtermStopsRunningStatements()
    {
        const auto server = startServer({QStringLiteral("--statement-timeout"), QStringLiteral("600")});
        RawClient client;
        QVERIFY(greeted(client, server->port()));
        client.sendFrame(openRequest(1, QStringLiteral("provSelect"), kSlowQuery, {}));
        QThread::msleep(500); // the statement runs
        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(server->stop());
        QVERIFY2(stopping.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(stopping.elapsed())));
        const auto reply = client.readReply(1000);
        if (reply) // the client hears why, when the reply made it out before the connection closed
            QVERIFY(readReply(*reply, QStringLiteral("open")).errorMessage.contains(QLatin1String("stopping")));
    }

    // Large requests in flight share one bound on the server's memory: past it a request is refused
    // with an error that names the bound, under its id, and the server goes on serving everyone;
    // a request refused this way is served once there is room again.
    void largeRequestsShareOneMemoryBound()
    {
        constexpr int Senders = 4;
        constexpr qsizetype Sent = 100000; // of each request before the rest: its length is known
        const auto server = startServer({QStringLiteral("--request-memory"), QStringLiteral("8")});
        std::vector<std::unique_ptr<RawClient>> senders;
        QList<QByteArray> frames;
        for (int i = 0; i < Senders; ++i) {
            senders.push_back(std::make_unique<RawClient>());
            QVERIFY(greeted(*senders.back(), server->port()));
            frames << largeApply(100 + i, 100000, 9100 + i); // about 3 MB: two fit, a third does not
            senders.back()->sendBytes(frames.back().left(Sent));
        }
        // Every request is in flight at once: the server has read what was sent of each.
        for (const auto &sender : senders) {
            QElapsedTimer waited;
            waited.start();
            while (unreadByServer(server->port(), sender->socket().localPort()) != 0 && waited.elapsed() < 10000)
                QThread::msleep(5);
            QCOMPARE(unreadByServer(server->port(), sender->socket().localPort()), 0);
        }
        RawClient till; // an everyday request meanwhile
        QVERIFY(greeted(till, server->port()));
        QCOMPARE(till.call(dataRequest(7, QStringLiteral("provPerson"), 5), QStringLiteral("request")).data, QVariant(qint64(5)));

        QList<int> refused;
        for (int i = 0; i < Senders; ++i) {
            senders[size_t(i)]->sendBytes(frames.at(i).mid(Sent));
            const auto reply = senders[size_t(i)]->readReply(60000);
            QVERIFY(reply);
            const Reply r = readReply(*reply, QStringLiteral("apply"));
            QCOMPARE(r.id, 100 + i);
            if (r.ok) {
                QCOMPARE(documentsOf(9100 + i), 100000);
                continue;
            }
            QCOMPARE(r.errorClass, QStringLiteral("ServerBusy"));
            QVERIFY2(r.errorMessage.contains(QLatin1String("8 MiB (--request-memory)")), qPrintable(r.errorMessage));
            QCOMPARE(documentsOf(9100 + i), 0);
            refused << i;
        }
        QCOMPARE(refused.size(), 2);
        for (int i : refused) {
            senders[size_t(i)]->sendBytes(frames.at(i));
            const auto again = senders[size_t(i)]->readReply(60000);
            QVERIFY(again);
            const Reply r = readReply(*again, QStringLiteral("apply"));
            QVERIFY2(r.ok, qPrintable(r.errorMessage));
            QCOMPARE(documentsOf(9100 + i), 100000);
        }
    }

    // A request whose frame, or whose work, would take more than the whole bound is refused at once,
    // under its id; the connection goes on.
    void requestsLargerThanTheMemoryBoundAreRefused_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("op");
        QTest::newRow("a frame larger than the bound")
            << encodeFrame(dataRequest(8, QStringLiteral("provPerson"), QString(9 * 1024 * 1024, QChar(u'x')))) << "request";
        QTest::newRow("a statement whose compiling would take more")
            << encodeFrame(executeRequest(8, QStringLiteral("provExecute"),
                                          QStringLiteral("select idprsn from Person where name = '%1'").arg(QString(3 * 1024 * 1024, QChar(u'x'))),
                                          {}))
            << "execute";
    }

    void requestsLargerThanTheMemoryBoundAreRefused()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, op);
        const auto server = startServer({QStringLiteral("--request-memory"), QStringLiteral("8")});
        RawClient client;
        QVERIFY(greeted(client, server->port()));
        client.sendBytes(frame);
        const auto reply = client.readReply(30000);
        QVERIFY(reply);
        const Reply r = readReply(*reply, op);
        QVERIFY(!r.ok);
        QCOMPARE(r.id, 8);
        QCOMPARE(r.errorClass, QStringLiteral("ServerBusy"));
        QVERIFY2(r.errorMessage.contains(QLatin1String("more than the server's memory for requests in flight, 8 MiB")),
                 qPrintable(r.errorMessage));
        QCOMPARE(client.call(dataRequest(9, QStringLiteral("provPerson"), 6), QStringLiteral("request")).data, QVariant(qint64(6)));
    }

    // An apply is many short statements, one per record: the statement timeout holds for all of them
    // together. A stopped apply keeps nothing and says which limit stopped it.
    void anApplyStopsAtTheStatementTimeout()
    {
        const auto server = startServer({QStringLiteral("--statement-timeout"), QStringLiteral("0.1")});
        RawClient client;
        QVERIFY(greeted(client, server->port()));
        client.sendBytes(largeApply(1, LongApplyRecords, 9001));
        const auto reply = client.readReply(60000);
        QVERIFY(reply);
        const Reply r = readReply(*reply, QStringLiteral("apply"));
        QVERIFY(!r.ok);
        QVERIFY2(r.errorMessage.contains(QLatin1String("longer than")) && r.errorMessage.contains(QLatin1String("0.1 s")),
                 qPrintable(r.errorMessage));
        QCOMPARE(documentsOf(9001), 0);
        QVERIFY(open(client, QStringLiteral("select idgoods from Goods where idgoods = 1")).ok);
    }

    // An apply whose client hung up is stopped and rolled back: nobody waits for its answer. Once
    // its session has ended (a server of one client serves another), nothing of it is in the shop.
    void anApplyWhoseClientLeftKeepsNothing()
    {
        const auto server = startServer({QStringLiteral("--statement-timeout"), QStringLiteral("600"),
                                         QStringLiteral("--max-clients"), QStringLiteral("1")});
        {
            RawClient gone;
            QVERIFY(greeted(gone, server->port()));
            gone.sendBytes(largeApply(1, LongApplyRecords, 9002));
            QVERIFY(waitForWriter(m_path));
            reset(gone);
        }
        bool servedAgain = false;
        QElapsedTimer waited;
        waited.start();
        while (!servedAgain && waited.elapsed() < 60000) {
            RawClient next;
            servedAgain = greeted(next, server->port());
            if (!servedAgain)
                QThread::msleep(20);
        }
        QVERIFY(servedAgain);
        QCOMPARE(documentsOf(9002), 0);
    }

    // SIGTERM stops an apply between its records: the server ends at once and keeps nothing of it.
    void sigtermStopsAnApply()
    {
        const auto server = startServer({QStringLiteral("--statement-timeout"), QStringLiteral("600")});
        RawClient client;
        QVERIFY(greeted(client, server->port()));
        client.sendBytes(largeApply(1, LongApplyRecords, 9003));
        QVERIFY(waitForWriter(m_path));
        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(server->stop());
        const qint64 stopped = stopping.elapsed();
        QCOMPARE(documentsOf(9003), 0);
        QVERIFY2(stopped < 2000, qPrintable(QStringLiteral("%1 ms").arg(stopped)));
    }
};

RZ_TEST_MAIN(TestDalsrvLimits)
#include "tst_dalsrv_limits.moc"
