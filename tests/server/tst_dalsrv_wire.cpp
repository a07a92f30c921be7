// dalsrv as a process: the hello, malformed and hostile input, several clients, a clean stop.

#include "RawCbor.h"
#include "ServerProcess.h"
#include "TestEnv.h"
#include "protocol/Frame.h"
#include "protocol/RowCodec.h"

#include "server/Clock.h"
#include "server/Database.h"

#include <QCborArray>
#include <QTemporaryDir>
#include <QtEndian>

#include <thread>

using namespace protocol;
using testenv::cborItem;
using testenv::rawMap;
using testenv::RawClient;
using testenv::ServerProcess;

namespace {

// Wraps a body in the wire's frame form: a four-byte big-endian length, then the body exactly as
// given. The body is not checked, so it can be any bytes, CBOR or not, as the malformed cases
// need.
QByteArray frameOf(const QByteArray &body)
{
    QByteArray header(4, Qt::Uninitialized);
    // All four header bytes are overwritten here, so the uninitialized buffer needs no fill. A
    // body of 5 bytes gives the header 00 00 00 05.
    qToBigEndian<quint32>(quint32(body.size()), header.data());
    return header + body;
}


// A text item of bytes that are not UTF-8: each becomes a replacement character of three bytes when
// read, so a message quoting it grows threefold.
QByteArray brokenText(qsizetype bytes)
{
    // One byte of type plus four of length. The length is written big-endian, as CBOR's length
    // arguments are.
    QByteArray head(5, Qt::Uninitialized);
    head[0] = char(0x7a); // text with a 4-byte length
    qToBigEndian<quint32>(quint32(bytes), head.data() + 1);
    // The byte 0xff never occurs in UTF-8, so every byte of the payload is broken. An item of 22
    // MiB of it is 22 MiB plus this 5-byte head.
    return head + QByteArray(bytes, char(0xff));
}

// At three bytes per broken byte, a message quoting this much text whole would grow to 66 MiB.
constexpr qsizetype TwentyTwoMiB = 22 * 1024 * 1024;

// Opens the database file directly, outside the server process, and returns the row count of
// `table`. The name is pasted into the SQL, so callers pass fixed table names.
qint64 count(const QString &dbPath, const QString &table)
{
    dalsrv::ServerClock clock;
    dalsrv::Database db(dbPath, clock);
    dalsrv::Statement s(db, QStringLiteral("SELECT count(*) FROM %1").arg(table));
    // A count(*) query yields exactly one row, so a single step reaches it.
    s.step();
    return s.columnInt(0);
}

}

// All test functions share one dalsrv process, started in initTestCase with the demo data. QtTest
// runs slots in declaration order, and stopsCleanlyOnSigterm stops that process, so it has to stay
// last.
class TestDalsrvWire : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The server is held here so it outlives each test function. Its database lives in m_dir,
    // which QTemporaryDir removes together with the test object.
    std::unique_ptr<ServerProcess> m_server;

    // The next reply is an error of the given class whose message holds `words`.
    static void verifyErrorReply(RawClient &client, const QString &errorClass, const QString &words = QString())
    {
        const auto reply = client.readReply();
        QVERIFY(reply);
        // Decodes the frame with the reply shape of a data request. Only ok, errorClass and
        // errorMessage are checked.
        const Reply r = readReply(*reply, QStringLiteral("request"));
        QVERIFY(!r.ok);
        QCOMPARE(r.errorClass, errorClass);
        // An empty `words` is contained in any string, so the check then only asks for a non-empty
        // message. On failure just the first 200 characters are printed.
        QVERIFY2(!r.errorMessage.isEmpty() && r.errorMessage.contains(words), qPrintable(r.errorMessage.left(200)));
        // A message says what went wrong; it quotes the request in part at most.
        QVERIFY2(r.errorMessage.size() <= 2000, qPrintable(QString::number(r.errorMessage.size())));
    }

    // After each refusal the server must still answer a fresh client.
    void verifyStillServing()
    {
        RawClient other;
        QVERIFY(other.connectTo(m_server->port()));
        QVERIFY(other.hello());
        // The id and the data are compared back exactly, so the reply must belong to this request
        // and carry its data unchanged.
        const Reply echo = other.call(dataRequest(77, QStringLiteral("provPerson"), QStringLiteral("ping")), QStringLiteral("request"));
        QVERIFY(echo.ok);
        QCOMPARE(echo.id, 77);
        QCOMPARE(echo.data.toString(), QStringLiteral("ping"));
    }

private slots:
    void initTestCase()
    {
        // Room for the large frames these tests send, each with the work its form takes, so that each
        // meets the fault it is sent for rather than the bound on memory (tested with the limits).
        m_server = std::make_unique<ServerProcess>(m_dir.filePath(QStringLiteral("shop.db")),
                                                   QStringList{QStringLiteral("--demo"), QStringLiteral("--request-memory"),
                                                               QStringLiteral("4096")});
        // If the process fails to start, its error output becomes the failure message.
        QVERIFY2(m_server->start(), qPrintable(m_server->errorOutput()));
        // The server must announce that it listens on the loopback address before any test
        // connects.
        QVERIFY(m_server->listeningLine().startsWith(QLatin1String("listening on 127.0.0.1:")));
    }

    // A hello sent as the very first frame is answered with the server's program id and the
    // protocol version this build speaks.
    void helloNamesTheServer()
    {
        RawClient client;
        QVERIFY(client.connectTo(m_server->port()));
        const Reply reply = client.call(helloRequest(), QStringLiteral("hello"));
        QVERIFY(reply.ok);
        QCOMPARE(reply.server, QStringLiteral("dalsrv.DalSrvr"));
        QCOMPARE(reply.version, ProtocolVersion);
    }

    // Each row is a first frame the server must refuse. It also gives the error class and a phrase
    // the message must hold; an empty phrase checks only the class.
    void refusedGreetingsCloseTheConnection_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("errorClass");
        QTest::addColumn<QString>("words");
        // The version is correct but the program id is foreign, and the message must name the id
        // it was given.
        QTest::newRow("another program id")
            << encodeFrame(QCborMap{{QStringLiteral("op"), QStringLiteral("hello")}, {QStringLiteral("server"), QStringLiteral("midas.Other")},
                                    {QStringLiteral("version"), ProtocolVersion}})
            << "WrongServer" << "not midas.Other";
        // A workstation of the version that took every result in one frame.
        QTest::newRow("the version before")
            << encodeFrame(QCborMap{{QStringLiteral("op"), QStringLiteral("hello")}, {QStringLiteral("server"), QStringLiteral("dalsrv.DalSrvr")},
                                    {QStringLiteral("version"), ProtocolVersion - 1}})
            << "WrongServer" << QStringLiteral("speaks protocol version %1, the client version %2").arg(ProtocolVersion).arg(ProtocolVersion - 1);
        // A newer version is refused too. Together with the row before, this shows the version
        // must match exactly rather than merely reach the server's.
        QTest::newRow("a later version")
            << encodeFrame(QCborMap{{QStringLiteral("op"), QStringLiteral("hello")}, {QStringLiteral("server"), QStringLiteral("dalsrv.DalSrvr")},
                                    {QStringLiteral("version"), ProtocolVersion + 1}})
            << "WrongServer" << QStringLiteral("the client version %1").arg(ProtocolVersion + 1);
        // The data request is well formed but comes before any hello.
        QTest::newRow("request before hello") << encodeFrame(dataRequest(1, QStringLiteral("provPerson"), QString())) << "ProtocolError" << QString();
        // Only op is given, so neither the program id nor the version can be checked.
        QTest::newRow("hello without program id") << encodeFrame(QCborMap{{QStringLiteral("op"), QStringLiteral("hello")}}) << "ProtocolError" << QString();
        // Before its hello a client gets no large buffer: a big frame is refused from its header.
        QTest::newRow("hello naming a program of 22 MiB")
            << frameOf(rawMap({{"op", cborItem(QStringLiteral("hello"))}, {"server", brokenText(TwentyTwoMiB)}, {"version", cborItem(1)}}))
            << "ProtocolError" << QString();
        // Unlike the row above, this is valid UTF-8 built by encodeFrame. The refusal therefore
        // cannot come from broken text alone.
        QTest::newRow("hello naming a program of 100 kB")
            << encodeFrame(QCborMap{{QStringLiteral("op"), QStringLiteral("hello")}, {QStringLiteral("server"), QString(100000, u'x')},
                                    {QStringLiteral("version"), 1}})
            << "ProtocolError" << QString();
        // 30000 characters of two UTF-8 bytes each, so the op is 60000 bytes on the wire, sent
        // before any hello.
        QTest::newRow("an operation of 30 kB before hello")
            << encodeFrame(QCborMap{{QStringLiteral("op"), QString(30000, u'ж')}, {QStringLiteral("id"), 1}}) << "ProtocolError" << QString();
    }

    // Sends the raw first frame and expects an error reply. The server must then close this
    // connection and still serve a new client.
    void refusedGreetingsCloseTheConnection()
    {
        QFETCH(QByteArray, first);
        QFETCH(QString, errorClass);
        QFETCH(QString, words);
        RawClient client;
        QVERIFY(client.connectTo(m_server->port()));
        client.sendBytes(first);
        verifyErrorReply(client, errorClass, words);
        // QVERIFY returns only from the helper that fails. The failure is therefore checked here,
        // to stop before the later steps.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(client.closedByPeer());
        verifyStillServing();
    }

    // Each row is sent after a successful hello. The server must answer with the row's error class
    // and keep the connection for the next request.
    void badFramesAreAnsweredAndTheConnectionGoesOn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("errorClass");
        // Valid CBOR, but an array where a request map is needed.
        QTest::newRow("not a map") << frameOf(QCborValue(QCborArray{1, 2, 3}).toCbor()) << "ProtocolError";
        QTest::newRow("malformed CBOR") << frameOf(QByteArray("\xbf\x61", 2)) << "ProtocolError";
        // A one-key map whose value is nested 200000 levels deep. It must be answered like any
        // other bad frame, with the connection kept.
        QTest::newRow("nesting without end")
            << frameOf(QByteArray("\xa1\x62op", 4) + QByteArray(200000, char(0x81)) + QByteArray(1, char(0))) << "ProtocolError";
        QTest::newRow("map without op") << encodeFrame(QCborMap{{QStringLiteral("id"), 5}}) << "ProtocolError";
        // An op the server does not know gets its own class, not ProtocolError.
        QTest::newRow("unknown operation")
            << encodeFrame(QCborMap{{QStringLiteral("id"), 5}, {QStringLiteral("op"), QStringLiteral("drop")}}) << "UnknownOperation";
        // The SQL is valid; only the provider is one the demo does not register.
        QTest::newRow("unknown provider")
            << encodeFrame(openRequest(5, QStringLiteral("provNothing"), QStringLiteral("select idprsn from Person"), {}))
            << "UnknownProvider";
        // The connection check names its provider; a server without it does not count as reached.
        QTest::newRow("data request naming no provider")
            << encodeFrame(QCborMap{{QStringLiteral("id"), 5}, {QStringLiteral("op"), QStringLiteral("request")},
                                    {QStringLiteral("data"), QString()}})
            << "UnknownProvider";
        // Same class as the row before, whether the provider is left out or named but absent.
        QTest::newRow("data request to a provider the server lacks")
            << encodeFrame(dataRequest(5, QStringLiteral("provNothing"), QString())) << "UnknownProvider";
        // provGoods exists but takes no change log. Apply is therefore refused as an unknown
        // operation, not an unknown provider.
        QTest::newRow("apply on a provider that applies nothing")
            << encodeFrame(applyRequest(5, QStringLiteral("provGoods"), 0, {})) << "UnknownOperation";
        // A byte string is valid CBOR but not a value the protocol carries in data.
        QTest::newRow("value the wire does not carry")
            << encodeFrame(QCborMap{{QStringLiteral("id"), 5}, {QStringLiteral("op"), QStringLiteral("request")},
                                    {QStringLiteral("provider"), QStringLiteral("provPerson")},
                                    {QStringLiteral("data"), QCborValue(QByteArray("bytes"))}})
            << "ProtocolError";
        // A hello after the handshake is refused. Unlike a refused greeting, the connection stays
        // open.
        QTest::newRow("second hello") << encodeFrame(helloRequest()) << "ProtocolError";
        // A key given twice, or an id beyond 64 signed bits, would be read as one of the entries or
        // a wrapped number: refused.
        QTest::newRow("a key twice")
            << frameOf(rawMap({{"id", cborItem(5)}, {"op", cborItem(QStringLiteral("request"))}, {"provider", cborItem(QStringLiteral("provPerson"))},
                               {"data", cborItem(QStringLiteral("a"))}, {"data", cborItem(QStringLiteral("b"))}}))
            << "ProtocolError";
        // The id item is given as raw bytes because its value lies outside the signed 64-bit
        // range.
        QTest::newRow("id of -2^64")
            << frameOf(rawMap({{"id", QByteArray("\x3b\xff\xff\xff\xff\xff\xff\xff\xff", 9)}, {"op", cborItem(QStringLiteral("request"))},
                               {"provider", cborItem(QStringLiteral("provPerson"))}, {"data", cborItem(1)}}))
            << "ProtocolError";
        // Whatever a request holds, the error reply quotes a short part of it: a reply quoting it all
        // would pass the frame limit (a broken byte turns into a character of three) or be huge.
        QTest::newRow("provider named by 22 MiB of broken text")
            << frameOf(rawMap({{"id", cborItem(5)}, {"op", cborItem(QStringLiteral("open"))}, {"provider", brokenText(TwentyTwoMiB)},
                               {"sql", cborItem(QStringLiteral("select idprsn from Person"))}}))
            << "UnknownProvider";
        // The same broken text, now as the op; the reply must still quote only a little of it.
        QTest::newRow("operation of 22 MiB of broken text")
            << frameOf(rawMap({{"id", cborItem(5)}, {"op", brokenText(TwentyTwoMiB)}})) << "ProtocolError";
        // 11 * 1024 * 1024 characters of two UTF-8 bytes each make the 22 MiB. The error message
        // must still quote only part of it.
        QTest::newRow("table named by 22 MiB")
            << encodeFrame(openRequest(5, QStringLiteral("provSelect"),
                                       QStringLiteral("select idprsn from [%1]").arg(QString(11 * 1024 * 1024, u'ж')), {}))
            << "SyntaxError";
        // Both %1 take the same string, so the SQL holds two tokens of 22 MiB each.
        QTest::newRow("token of 22 MiB")
            << encodeFrame(openRequest(5, QStringLiteral("provSelect"),
                                       QStringLiteral("select idprsn from Person where %1 %1").arg(QString(11 * 1024 * 1024, u'ж')), {}))
            << "SyntaxError";
        // The statement is well formed but names a column Person lacks. The class is therefore
        // ExecutionError rather than SyntaxError.
        QTest::newRow("column of 22 MiB")
            << encodeFrame(openRequest(5, QStringLiteral("provSelect"),
                                       QStringLiteral("select %1 from Person").arg(QString(11 * 1024 * 1024, u'ж')), {}))
            << "ExecutionError";
    }

    // Runs the hello, sends one bad frame and checks its error reply, then sends a normal request
    // on the same connection.
    void badFramesAreAnsweredAndTheConnectionGoesOn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, errorClass);
        RawClient client;
        QVERIFY(client.connectTo(m_server->port()));
        QVERIFY(client.hello());
        client.sendBytes(bytes);
        verifyErrorReply(client, errorClass);
        if (QTest::currentTestFailed())
            return;
        // Same connection, next request.
        const Reply echo = client.call(dataRequest(6, QStringLiteral("provPerson"), 12.5), QStringLiteral("request"));
        QVERIFY(echo.ok);
        QCOMPARE(echo.id, 6);
        // 12.5 is exact in binary, so the echoed double can be compared exactly.
        QCOMPARE(echo.data.toDouble(), 12.5);
    }

    // The header claims one byte more than MaxFrameSize, but only 1 KiB of body follows. A reply
    // can therefore only come from judging the header alone.
    void oversizedFrameIsRefusedAndTheConnectionClosed()
    {
        RawClient client;
        QVERIFY(client.connectTo(m_server->port()));
        QVERIFY(client.hello());
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(MaxFrameSize + 1, header.data());
        client.sendBytes(header + QByteArray(1024, 'x'));
        verifyErrorReply(client, QStringLiteral("ProtocolError"), QStringLiteral("exceeds"));
        if (QTest::currentTestFailed())
            return;
        // Unlike the bad frames within the limit, an oversized one ends the connection.
        QVERIFY(client.closedByPeer());
        verifyStillServing();
    }

    // Sends a 9 Mi-character string of a two-byte letter and expects it echoed whole.
    void largeFramesGoBothWays()
    {
        RawClient client;
        QVERIFY(client.connectTo(m_server->port()));
        QVERIFY(client.hello());
        const QString big(9 * 1024 * 1024, QChar(u'ж')); // 18 MiB of UTF-8 each way
        client.sendFrame(dataRequest(8, QStringLiteral("provPerson"), big));
        // Waits up to 60000 ms, since 18 MiB must be encoded, sent and decoded in each direction.
        const auto reply = client.readReply(60000);
        QVERIFY(reply);
        const Reply r = readReply(*reply, QStringLiteral("request"));
        QVERIFY(r.ok);
        // The size is compared first, for a short failure message. The full comparison uses
        // QVERIFY so that a mismatch does not print 9 Mi characters.
        QCOMPARE(r.data.toString().size(), big.size());
        QVERIFY(r.data.toString() == big);
    }

    void clientsAreServedAtTheSameTime()
    {
        // One client stalls half-way through a frame; others are answered meanwhile, and the stalled
        // one is answered once its frame is complete.
        RawClient stalled;
        QVERIFY(stalled.connectTo(m_server->port()));
        QVERIFY(stalled.hello());
        const QByteArray frame = encodeFrame(dataRequest(1, QStringLiteral("provPerson"), QStringLiteral("late")));
        // Six bytes are the four-byte header and the first two body bytes. The server therefore
        // holds a partial frame from this client throughout.
        stalled.sendBytes(frame.left(6));

        constexpr int Clients = 8;
        std::vector<std::thread> threads;
        // QtTest's checks belong on the test thread. The threads instead count clients whose 20
        // calls all came back matched; a thread that fails returns without counting.
        std::atomic<int> answered{0};
        const quint16 port = m_server->port();
        for (int c = 0; c < Clients; ++c)
            threads.emplace_back([c, port, &answered] {
                RawClient client;
                if (!client.connectTo(port) || !client.hello())
                    return;
                for (int i = 0; i < 20; ++i) {
                    // c * 100 + i is unique per client and call (client 3, call 7 sends 307). A
                    // reply that went to the wrong client or came out of order therefore fails the
                    // match.
                    const Reply r = client.call(dataRequest(i, QStringLiteral("provPerson"), c * 100 + i), QStringLiteral("request"));
                    if (!r.ok || r.id != i || r.data.toInt() != c * 100 + i)
                        return;
                }
                ++answered;
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(answered.load(), Clients);

        // The rest of the frame arrives only after all other clients were answered. The reply
        // shows the partial frame was kept meanwhile.
        stalled.sendBytes(frame.mid(6));
        const auto late = stalled.readReply();
        QVERIFY(late);
        QCOMPARE(readReply(*late, QStringLiteral("request")).data.toString(), QStringLiteral("late"));
    }

    // The server from initTestCase already seeded the file. A second server with --demo on the
    // same file must leave the Goods count as it was.
    void demoIsSeededOnce()
    {
        const QString path = m_dir.filePath(QStringLiteral("shop.db"));
        const qint64 goods = count(path, QStringLiteral("Goods"));
        QVERIFY(goods >= 200);
        // The demo seed leaves exactly 5 rows in Edizm.
        QVERIFY(count(path, QStringLiteral("Edizm")) == 5);
        // Started while the first server still runs on the same file.
        ServerProcess second(path, {QStringLiteral("--demo")});
        QVERIFY(second.start());
        QVERIFY(second.stop());
        QCOMPARE(count(path, QStringLiteral("Goods")), goods);
    }

    // Each row is a command line the server must reject before serving.
    void badCommandLinesAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no database") << QStringList{QStringLiteral("--port"), QStringLiteral("0")};
        // 70000 is above the largest TCP port, 65535.
        QTest::newRow("bad port") << QStringList{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("--port"), QStringLiteral("70000")};
        // There is no month 13.
        QTest::newRow("bad now") << QStringList{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("--now"), QStringLiteral("2026-13-01T00:00:00")};
        QTest::newRow("bad address") << QStringList{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("--listen"), QStringLiteral("no.such.address")};
        // A limit of 0 would leave no client served.
        QTest::newRow("no clients") << QStringList{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("--max-clients"), QStringLiteral("0")};
        QTest::newRow("bad statement timeout")
            << QStringList{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("--statement-timeout"), QStringLiteral("soon")};
        // A timeout of 0 is refused, as well as one that is not a number.
        QTest::newRow("no statement time")
            << QStringList{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("--statement-timeout"), QStringLiteral("0")};
    }

    // Runs dalsrv directly with each command line. It must exit non-zero within 10 s, with nothing
    // on standard output and a reason on standard error.
    void badCommandLinesAreRefused()
    {
        QFETCH(QStringList, args);
        QProcess process;
        testenv::DieWithParent(process);
        // A relative x.db resolves inside the temporary directory.
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(DALSRV_PATH), args);
        QVERIFY(process.waitForFinished(10000));
        QVERIFY(process.exitCode() != 0);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(!process.readAllStandardError().isEmpty());
    }

    // Stops the shared server, so every test above must run before this one.
    void stopsCleanlyOnSigterm()
    {
        RawClient idle;
        QVERIFY(idle.connectTo(m_server->port()));
        QVERIFY(idle.hello());
        QVERIFY(m_server->stop());
        // A client idle after its hello is disconnected by the stop, not left open.
        QVERIFY(idle.closedByPeer());
        // The database was closed properly: the write-ahead log is folded back and removed.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("shop.db-wal"))));
    }
};

RZ_TEST_MAIN(TestDalsrvWire)
#include "tst_dalsrv_wire.moc"
