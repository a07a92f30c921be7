// TSocketConnection against a real dalsrv and against scripted servers that misbehave. Each case
// runs guarded: a connection that raises where it should not fails that case, and the others run.

#include "ServerProcess.h"
#include "TestEnv.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/remote/SocketConnection.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "protocol/RowCodec.h"
#include "protocol/Values.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <future>
#include <thread>

using namespace protocol;
using testenv::ServerProcess;

namespace {

// A server in its own thread that runs `script` on each of the first `connections` connections.
class ScriptedServer
{
public:
    using Script = std::function<void(QTcpSocket &socket, int connection)>;

    // Blocks until the server thread reports the port it listens on, so a client built right after
    // the constructor returns can connect at once. The thread takes the script by copy and the
    // promise by reference; that promise is only touched before the constructor's get() returns,
    // while it is still alive.
    ScriptedServer(int connections, Script script)
    {
        // Carries the listening port from the server thread back to the constructor; port 0 in
        // listen() lets the system pick a free one.
        std::promise<quint16> port;
        m_port = port.get_future();
        // The socket and server live on this thread alone, so the script runs here and its
        // blocking waits do not hold up the client under test on the main thread.
        m_thread = std::thread([connections, script, &port] {
            QTcpServer server;
            // Listening before set_value means any connection attempt after the port is known is
            // queued by the server, even if the loop has not reached waitForNewConnection yet.
            server.listen(QHostAddress::LocalHost, 0);
            port.set_value(server.serverPort());
            // Serves exactly `connections` connections in turn; the script gets the connection's
            // index from 0, which lets one script behave differently on a first and a later
            // connection.
            for (int c = 0; c < connections; ++c) {
                // If no client comes within 10 s the thread ends early, so the destructor's join
                // cannot hang forever when a case makes fewer connections than the server expects.
                if (!server.waitForNewConnection(10000))
                    return;
                // Owning the pending socket means it is deleted after each script run, before the
                // next connection is taken.
                std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
                // When the script returns early, the code below disconnects, which is how scripts
                // hang up on a client.
                script(*socket, c);
                socket->disconnectFromHost();
                // Waits for the close only while it is still in progress, so the client sees the
                // hang-up before the next connection is served.
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    socket->waitForDisconnected(1000);
            }
        });
        // The future is read once here and cached, since a std::future can only be read once.
        m_portValue = m_port.get();
    }
    // Joining here makes leaving a ScriptedServer's scope wait until every served connection is
    // done, so anything the script wrote to captured variables can be read safely afterwards.
    ~ScriptedServer() { m_thread.join(); }
    quint16 port() const { return m_portValue; }

    // A fresh decoder per call means each call returns one whole frame or nothing. With roughly
    // 100 ms per wait and at most 100 rounds, it gives up after about 10 s of silence. It returns
    // nothing as soon as the peer has gone and nothing is left to read.
    static std::optional<QCborMap> readFrame(QTcpSocket &socket)
    {
        FrameDecoder decoder;
        for (int i = 0; i < 100; ++i) {
            if (auto frame = decoder.next())
                return frame;
            // Only a closed connection stops the loop early; a connected but quiet peer just uses
            // up one of the 100 rounds.
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100) && socket.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            // Reading no more than the decoder still misses leaves the bytes of any following
            // frame in the socket, where the next call's new decoder will find them.
            decoder.append(socket.read(qMin(socket.bytesAvailable(), decoder.missingBytes())));
        }
        return std::nullopt;
    }
    // Frames and sends one message and waits up to 5 s for it to leave, so it is on the wire
    // before the script goes on or hangs up.
    static void writeFrame(QTcpSocket &socket, const QCborMap &message)
    {
        socket.write(encodeFrame(message));
        socket.waitForBytesWritten(5000);
    }

private:
    // Set on the server thread and read once by the constructor.
    std::future<quint16> m_port;
    // The cached port, valid once the constructor has returned.
    quint16 m_portValue = 0;
    std::thread m_thread;
};

// Builds the "host:port" form that SetHost takes, pointing at a server on this machine.
QString local(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

// The provider of the workstation's connection check.
const QString CheckProvider = QStringLiteral("provPerson");

}

// Runs each case against either the shared real server in m_server or a ScriptedServer that plays
// a broken peer. Every case body runs inside testenv::RunCase, so an unexpected exception fails
// only that case.
class TestSocketConnection : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Started once in initTestCase and shared by the cases; serverKilledMidRequestThenBack
    // replaces it with a new process on the same port and database.
    std::unique_ptr<ServerProcess> m_server;
    // Kept apart from m_server so the same port can be handed to a restarted server, which lets an
    // open connection reconnect to it without knowing anything changed.
    quint16 m_port = 0;

private slots:
    // The database lives in a temporary directory that goes away with the test object, so every
    // run starts from a fresh file.
    void initTestCase()
    {
        m_server = std::make_unique<ServerProcess>(m_dir.filePath(QStringLiteral("shop.db")), QStringList{QStringLiteral("--demo")});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorOutput()));
        m_port = m_server->port();
    }

    // Each row gives a host text and whether to set the Port property as well. Only -1 matters in
    // the port column: it makes the case call SetPort, and 211 leaves the property alone.
    void hostForms_data()
    {
        QTest::addColumn<QString>("host"); // %1 stands for the server's port
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("host:port") << "127.0.0.1:%1" << 211 << true;
        QTest::newRow("name:port") << "localhost:%1" << 211 << true;
        // Without a port in the host text, the port must come from SetPort, so this row shows that
        // the property is used when the text names none.
        QTest::newRow("host and the Port property") << "127.0.0.1" << -1 << true;
        QTest::newRow("blanks around") << "  127.0.0.1:%1 " << 211 << true;
    }

    void hostForms()
    {
        testenv::RunCase([&] {
            QFETCH(QString, host);
            QFETCH(int, port);
            TSocketConnection connection;
            // Fills the port in only where the row has the %1 placeholder; the bare-host row
            // reaches the server through SetPort instead.
            connection.SetHost(host.contains(QLatin1String("%1")) ? host.arg(m_port) : host);
            if (port == -1)
                connection.SetPort(m_port);
            connection.SetConnected(true);
            QVERIFY(connection.Connected());
            // The check provider sends its data back, so an empty string back shows the request
            // went to the server and the reply came home.
            QCOMPARE(connection.DataRequest(CheckProvider, QString()).toString(), QString());
            connection.Close();
            QVERIFY(!connection.Connected());
        });
    }

    // Each row gives a host text that cannot work and words the exception message must hold, so
    // the user sees why the connection failed.
    void badHostsRaiseAtOnce_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("words");
        // An empty host fails before any network attempt, with its own message, separate from the
        // malformed-host message below.
        QTest::newRow("empty") << "" << "Не задано имя сервера";
        QTest::newRow("port missing after colon") << "127.0.0.1:" << "Неверное имя сервера";
        // 0 and 70000 fall outside the 1..65535 range of a TCP port, so both are rejected as
        // malformed, like a missing or non-numeric port.
        QTest::newRow("port 0") << "127.0.0.1:0" << "Неверное имя сервера";
        QTest::newRow("port too large") << "127.0.0.1:70000" << "Неверное имя сервера";
        QTest::newRow("port not a number") << "127.0.0.1:x1" << "Неверное имя сервера";
        // Nobody listens on the default port 211 here: the message names it.
        QTest::newRow("default port") << "127.0.0.1" << "127.0.0.1:211";
    }

    // Each bad host must raise on Open and leave the connection closed.
    void badHostsRaiseAtOnce()
    {
        testenv::RunCase([&] {
            QFETCH(QString, host);
            QFETCH(QString, words);
            TSocketConnection connection;
            connection.SetHost(host);
            try {
                // Open() without arguments just connects, so any exception here comes from the
                // connection itself.
                connection.Open();
                QFAIL("connected");
            } catch (const EOleException &) {
                QFAIL("a connection failure is not a missing provider");
            } catch (const Exception &e) {
                QVERIFY2(e.Message().contains(words), qPrintable(e.Message()));
            }
            // A failed Open must leave no half-open state behind that would make Connected()
            // report true.
            QVERIFY(!connection.Connected());
        });
    }

    // One connection carries a data request, an apply, an open and an execute, each to the
    // provider named in the call, without reconnecting in between.
    void requestsGoToTheNamedProvider()
    {
        testenv::RunCase([&] {
            TSocketConnection connection;
            connection.SetHost(local(m_port));
            // No Open comes first: DataRequest connects by itself when needed, and the echoed text
            // shows the request reached the check provider.
            QCOMPARE(connection.DataRequest(CheckProvider, QStringLiteral("проверка")).toString(), QStringLiteral("проверка"));

            // Two delta records: an Insert with a null key, and a Delete of idsl 987654.
            const TApplyResult applied = connection.ApplyUpdates(
                QStringLiteral("provSales"),
                {{TDeltaRecord::Insert, {}, {{QStringLiteral("idsl"), QVariant()}, {QStringLiteral("idprsn"), 1},
                                             {QStringLiteral("idkind"), 2}, {QStringLiteral("done"), false}}},
                 {TDeltaRecord::Delete, {{QStringLiteral("idsl"), 987654}}, {}}},
                -1, {});
            // Exactly one of the two records fails; the checks below expect FailedRecords to hold
            // 1 and one message to come back.
            QCOMPARE(applied.ErrorCount, 1);
            QCOMPARE(applied.FailedRecords, QList<int>{1});
            QCOMPARE(applied.Messages.size(), 1);

            // The reply carries its field list apart from the rows: here two fields, the first an
            // Integer, the second named by the statement's "as name" alias.
            TRemoteResult sellers = connection.Open(QStringLiteral("provPerson"),
                                                    QStringLiteral("select idprsn, Trim(name) as name from Person order by name"), {});
            QCOMPARE(sellers.Fields.size(), 2);
            QCOMPARE(sellers.Fields.at(0).Type, TRemoteFieldType::Integer);
            QCOMPARE(sellers.Fields.at(1).Name, QStringLiteral("name"));
            // TakeRows hands over the rows that came with the reply; the Person table must have at
            // least one row for this to hold.
            QVERIFY(!sellers.TakeRows().isEmpty());
            // Execute returns a count, and the test expects 0 from this update for idsl 987654.
            QCOMPARE(connection.Execute(QStringLiteral("provExecute"),
                                        QStringLiteral("update Sales set done = true where idsl =:idsl"), {987654}),
                     0);
        });
    }

    // The connection check names its provider: the real server answers it for a provider it has and
    // refuses it for one it lacks, so such a server does not count as reached.
    void connectionCheckNamesItsProvider()
    {
        testenv::RunCase([&] {
            std::optional<QCborMap> seen;
            {
                // The recorder takes the hello, answers it, keeps the next frame in `seen`, and
                // answers that frame with its own id, so the client's request completes normally.
                ScriptedServer recorder(1, [&seen](QTcpSocket &socket, int) {
                    if (!ScriptedServer::readFrame(socket))
                        return;
                    ScriptedServer::writeFrame(socket, helloReply());
                    seen = ScriptedServer::readFrame(socket);
                    if (seen)
                        ScriptedServer::writeFrame(socket, dataReply(seen->value(QStringLiteral("id")).toInteger(), QString()));
                });
                // Declared inside the block so the connection is gone before the recorder's
                // destructor joins its thread.
                TSocketConnection connection;
                connection.SetHost(local(recorder.port()));
                connection.DataRequest(CheckProvider, QString());
            }
            // Read only after the block: by then the recorder's destructor has joined its thread,
            // so `seen` is no longer being written.
            QVERIFY(seen);
            QCOMPARE(seen->value(QStringLiteral("op")).toString(), QStringLiteral("request"));
            QCOMPARE(seen->value(QStringLiteral("provider")).toString(), CheckProvider);

            TSocketConnection connection;
            connection.SetHost(local(m_port));
            // The real server echoes 5 for the check provider it has.
            QCOMPARE(connection.DataRequest(CheckProvider, 5).toInt(), 5);
            // A provider the server lacks raises EOleException, yet the connection stays open,
            // since an error reply leaves both ends in step.
            QVERIFY_THROWS_EXCEPTION(EOleException, connection.DataRequest(QStringLiteral("provNothing"), 5));
            QVERIFY(connection.Connected());
        });
    }

    // `apply` chooses ApplyUpdates over Open, and `ole` says which exception class the reply must
    // raise: EOleException for a provider problem, plain Exception for a faulty statement.
    void serverErrorsRaise_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("apply");
        QTest::addColumn<bool>("ole");
        QTest::addColumn<QString>("words");
        QTest::newRow("unknown provider") << "provNothing" << "select idprsn from Person" << false << true << "provNothing";
        QTest::newRow("provider that applies nothing") << "provGoods" << "" << true << true << "provGoods";
        // The server rejects this statement, and its message points at a position in the text
        // rather than naming a provider.
        QTest::newRow("statement outside the dialect") << "provSelect" << "PRAGMA user_version" << false << false << "position";
    }

    void serverErrorsRaise()
    {
        testenv::RunCase([&] {
            QFETCH(QString, provider);
            QFETCH(QString, sql);
            QFETCH(bool, apply);
            QFETCH(bool, ole);
            QFETCH(QString, words);
            TSocketConnection connection;
            connection.SetHost(local(m_port));
            // The two catch blocks split the exception classes, so a reply raised as the wrong
            // class fails the row even when the words match.
            try {
                if (apply)
                    connection.ApplyUpdates(provider, {}, 0, {});
                else
                    connection.Open(provider, sql, {});
                QFAIL("no exception");
            } catch (const EOleException &e) {
                QVERIFY2(ole, qPrintable(e.Message()));
                QVERIFY2(e.Message().contains(words), qPrintable(e.Message()));
            } catch (const Exception &e) {
                QVERIFY2(!ole, qPrintable(e.Message()));
                QVERIFY2(e.Message().contains(words), qPrintable(e.Message()));
            }
            // The connection stays usable after an error reply.
            QVERIFY(connection.Connected());
            // The echoed 7 shows that no leftover of the error reply was taken as the answer to
            // this request.
            QCOMPARE(connection.DataRequest(CheckProvider, 7).toInt(), 7);
        });
    }

    // Rows are read where they arrived; a reply whose rows break the protocol raises, never crashes.
    void rowsOfAnOpenReply_data()
    {
        // rowCount is the count the reply claims, and items holds the encoded rows back to back
        // with no outer array, so the two can disagree on purpose.
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<bool>("valid");
        using namespace protocol::cbor;
        // A valid row matching the three fields the scripted server announces: an integer, a text,
        // and a null in the third place.
        QByteArray good;
        appendArrayHead(good, 3);
        appendInteger(good, -7);
        appendUtf8(good, "Молоко 3,2%", qsizetype(qstrlen("Молоко 3,2%")));
        appendNull(good);
        QByteArray shortRow;
        appendArrayHead(shortRow, 2);
        appendInteger(shortRow, 1);
        appendNull(shortRow);
        QByteArray notArray;
        appendInteger(notArray, 5);
        QTest::newRow("values") << 1 << good << true;
        QTest::newRow("no rows") << 0 << QByteArray() << true;
        QTest::newRow("short row") << 1 << shortRow << false;
        QTest::newRow("not an array") << 1 << notArray << false;
        // The count and the data disagree in both directions; both must raise rather than drop
        // rows or read past the data.
        QTest::newRow("fewer rows than counted") << 2 << good << false;
        QTest::newRow("more rows than counted") << 1 << good + good << false;
        // Values that break CBOR inside a row: the rows are checked as they are read.
        const auto rowWith = [](const QByteArray &middle) {
            QByteArray row;
            appendArrayHead(row, 3);
            appendInteger(row, 1);
            return row + middle + QByteArray(1, char(0xf6));
        };
        QTest::newRow("a text longer than the reply") << 1 << rowWith(QByteArray("\x78\x40" "abc", 5)) << false;
        QTest::newRow("a reserved head") << 1 << rowWith(QByteArray("\x1c", 1)) << false;
        QTest::newRow("an integer past 64 signed bits") << 1 << rowWith(QByteArray("\x1b\xff\xff\xff\xff\xff\xff\xff\xff", 9)) << false;
        QTest::newRow("a break among the values") << 1 << rowWith(QByteArray("\xff", 1)) << false;
        // Drops the last byte of a valid row, so the reader runs out of data part way through a
        // value.
        QTest::newRow("a value cut at the end") << 1 << good.left(good.size() - 1) << false;
    }

    void rowsOfAnOpenReply()
    {
        testenv::RunCase([&] {
            QFETCH(int, rowCount);
            QFETCH(QByteArray, items);
            QFETCH(bool, valid);
            // Answers the hello, then answers the Open with a reply built from the row's count and
            // bytes. The frame comes pre-encoded, so it is written raw, not through writeFrame.
            ScriptedServer server(1, [&](QTcpSocket &socket, int) {
                if (!ScriptedServer::readFrame(socket))
                    return;
                ScriptedServer::writeFrame(socket, helloReply());
                const std::optional<QCborMap> open = ScriptedServer::readFrame(socket);
                if (!open)
                    return;
                const QList<FieldInfo> fields{{QStringLiteral("idgoods"), FieldType::Integer, 0},
                                              {QStringLiteral("mark"), FieldType::String, 255},
                                              {QStringLiteral("price"), FieldType::Float, 0}};
                // The reply reuses the request's id, so only the rows can make the client reject
                // it.
                socket.write(openReplyFrame(open->value(QStringLiteral("id")).toInteger(), fields, rowCount, items));
                socket.waitForBytesWritten(5000);
            });
            TSocketConnection connection;
            connection.SetHost(local(server.port()));
            try {
                TRemoteResult result = connection.Open(QStringLiteral("provGoods"), QStringLiteral("select 1"), {});
                QCOMPARE(result.Fields.size(), 3);
                const QList<QVariantList> rows = result.TakeRows();
                // Placed after TakeRows: invalid rows may raise in Open or in TakeRows, and either
                // way must never get this far.
                QVERIFY(valid);
                if (rowCount > 0)
                    QCOMPARE(rows, (QList<QVariantList>{{qint64(-7), QStringLiteral("Молоко 3,2%"), QVariant()}}));
                else
                    QVERIFY(rows.isEmpty());
            } catch (const Exception &e) {
                QVERIFY2(!valid, qPrintable(e.Message()));
                // Every broken reply must raise the same protocol-error wording, whichever check
                // caught it.
                QVERIFY2(e.Message().contains(QStringLiteral("не по протоколу")), qPrintable(e.Message()));
            }
        });
    }

    void anotherProgramIsRefused()
    {
        testenv::RunCase([&] {
            // Answers the hello with ok and a different server name, so only the name can tell the
            // client it reached the wrong program.
            ScriptedServer impostor(1, [](QTcpSocket &socket, int) {
                if (ScriptedServer::readFrame(socket))
                    ScriptedServer::writeFrame(socket, QCborMap{{QStringLiteral("ok"), true},
                                                                {QStringLiteral("server"), QStringLiteral("midas.Other")},
                                                                {QStringLiteral("version"), 1}});
            });
            TSocketConnection connection;
            connection.SetHost(local(impostor.port()));
            try {
                connection.Open();
                QFAIL("connected to another program");
            } catch (const Exception &e) {
                QVERIFY2(e.Message().contains(QLatin1String("midas.Other")), qPrintable(e.Message()));
            }
            // The refused connection must not stay open to the other program.
            QVERIFY(!connection.Connected());

            // The real server refuses a client looking for another program.
            TSocketConnection wrongId;
            wrongId.SetHost(local(m_port));
            // Here the roles switch: the real server must refuse a client that asks for a
            // different server name.
            wrongId.SetServerName(QStringLiteral("other.Server"));
            QVERIFY_THROWS_EXCEPTION(Exception, wrongId.Open());
        });
    }

    // A server that serves as many tills as it may says so; the till does not take it for another program.
    void busyServerSaysSo()
    {
        testenv::RunCase([&] {
            // With the cap at 1, the raw client below takes the only slot, so the second
            // connection must be turned away.
            ServerProcess server(m_dir.filePath(QStringLiteral("busy.db")), {QStringLiteral("--max-clients"), QStringLiteral("1")});
            QVERIFY(server.start());
            testenv::RawClient first;
            QVERIFY(first.connectTo(server.port()));
            // The hello must succeed, or the slot would not be taken and the second Open might
            // pass.
            QVERIFY(first.hello());
            TSocketConnection second;
            second.SetHost(local(server.port()));
            try {
                second.Open();
                QFAIL("a second till was taken beyond the cap");
            } catch (const Exception &e) {
                // The message must say the server takes no new connections, not that it is another
                // program.
                QVERIFY2(e.Message().contains(QStringLiteral("не принимает новых подключений")), qPrintable(e.Message()));
            }
        });
    }

    void brokenConnectionIsRetriedOnlyWhenSafe_data()
    {
        QTest::addColumn<bool>("statement");
        QTest::addColumn<int>("requestsSeen");
        // The read-only request is sent again after the hang-up, so two requests are seen. The
        // apply is not, since it may already have been applied.
        QTest::newRow("data request is sent again") << false << 2;
        QTest::newRow("apply whose outcome is unknown is not") << true << 1;
    }

    void brokenConnectionIsRetriedOnlyWhenSafe()
    {
        testenv::RunCase([&] {
            // The first connection takes the request and hangs up without a reply; the second answers.
            QFETCH(bool, statement);
            QFETCH(int, requestsSeen);
            // Atomic because the server thread adds to it while the test thread waits.
            std::atomic<int> requests{0};
            {
                // Serves two connections: the first counts the request and hangs up without
                // answering, the second counts it and answers by its op.
                ScriptedServer flaky(2, [&requests](QTcpSocket &socket, int connection) {
                    if (!ScriptedServer::readFrame(socket))
                        return;
                    ScriptedServer::writeFrame(socket, helloReply());
                    const auto request = ScriptedServer::readFrame(socket);
                    if (!request)
                        return;
                    ++requests;
                    // Returning closes the socket after the request arrived, so the client cannot
                    // tell whether it was carried out.
                    if (connection == 0)
                        return; // hang up
                    const qint64 id = request->value(QStringLiteral("id")).toInteger();
                    ScriptedServer::writeFrame(socket, request->value(QStringLiteral("op")).toString() == QLatin1String("apply")
                                                           ? applyReply(id, 0, {}, {})
                                                           : dataReply(id, QStringLiteral("второй раз")));
                });
                TSocketConnection connection;
                connection.SetHost(local(flaky.port()));
                if (statement) {
                    try {
                        connection.ApplyUpdates(QStringLiteral("provDetails"), {{TDeltaRecord::Insert, {}, {{QStringLiteral("amount"), 1}}}}, 0, {});
                        QFAIL("an apply with an unknown outcome reported success");
                    } catch (const Exception &e) {
                        // The apply must fail with a message that its outcome is unknown, rather
                        // than being sent a second time.
                        QVERIFY2(e.Message().contains(QStringLiteral("неизвестен")), qPrintable(e.Message()));
                    }
                    // Let the scripted server finish its second connection.
                    TSocketConnection closer;
                    // Takes the server's second connection, so the flaky server's destructor need
                    // not wait out its 10 s accept timeout.
                    closer.SetHost(local(flaky.port()));
                    closer.DataRequest(CheckProvider, QString());
                } else {
                    QCOMPARE(connection.DataRequest(CheckProvider, QString()).toString(), QStringLiteral("второй раз"));
                }
            }
            // The closer's check request is counted too, so one is taken off in the apply row.
            // Apply: 1 apply plus 1 check, minus 1, gives 1. Data: 1 request plus 1 resend gives
            // 2.
            QCOMPARE(requests.load() - (statement ? 1 : 0), requestsSeen);
        });
    }

    void serverKilledMidRequestThenBack()
    {
        testenv::RunCase([&] {
            TSocketConnection connection;
            connection.SetHost(local(m_port));
            // A first round trip makes sure the connection is open before the server is frozen.
            QCOMPARE(connection.DataRequest(CheckProvider, 1).toInt(), 1);

            // The server freezes with the request in its socket and dies while the client waits.
            m_server->pause();
            // The 300 ms delay lets the request reach the frozen server's socket first, so the
            // client is waiting on a reply when the process dies.
            std::thread killer([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(pid_t(m_server->pid()), SIGKILL);
            });
            QElapsedTimer waited;
            waited.start();
            try {
                connection.DataRequest(CheckProvider, 2);
                // Every path joins the killer thread before leaving, since a std::thread still
                // joinable at destruction ends the program.
                killer.join();
                QFAIL("a dead server answered");
            } catch (const EOleException &) {
                killer.join();
                QFAIL("a dead server is not a missing provider");
            } catch (const Exception &e) {
                killer.join();
                QVERIFY2(e.Message().contains(QStringLiteral("Нет связи")), qPrintable(e.Message()));
            }
            // The client must see the death within 5 s, well before any long reply timeout.
            QVERIFY(waited.elapsed() < 5000);
            QVERIFY(!connection.Connected());
            // The process was killed outside the ServerProcess object; this call reaps it.
            m_server->kill(); // reaps the process

            // Back on the same port: the next request reconnects by itself.
            m_server = std::make_unique<ServerProcess>(m_dir.filePath(QStringLiteral("shop.db")));
            QVERIFY2(m_server->start(m_port), qPrintable(m_server->errorOutput()));
            // The connection dropped above, and this request connects again by itself.
            QCOMPARE(connection.DataRequest(CheckProvider, 3).toInt(), 3);
            QVERIFY(connection.Connected());

            // A restart between two requests is not even noticed.
            QVERIFY(m_server->stop());
            m_server = std::make_unique<ServerProcess>(m_dir.filePath(QStringLiteral("shop.db")));
            QVERIFY2(m_server->start(m_port), qPrintable(m_server->errorOutput()));
            QCOMPARE(connection.DataRequest(CheckProvider, 4).toInt(), 4);
        });
    }

    // A result whose parts stop coming as they should raises a clear error and leaves the data set
    // as it was: a set being opened stays closed, a set being refreshed keeps its rows. The
    // connection serves the next request, connecting afresh where it had to drop the rest.
    void brokenResultsLeaveTheDataSetWhole_data()
    {
        // Each row names how the scripted server breaks a result after its first part, whether the
        // data set is refreshed or opened, and words the raised message must hold.
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<QString>("words");
        QTest::newRow("server gone after a part") << "close" << false << "прервалась во время передачи данных";
        QTest::newRow("server gone during a refresh") << "close" << true << "прервалась во время передачи данных";
        QTest::newRow("a part that is not CBOR") << "garbage" << false << "не по протоколу";
        QTest::newRow("a part naming fields again") << "fields" << false << "не по протоколу";
        QTest::newRow("a part with a short row") << "short row" << true << "не по протоколу";
        QTest::newRow("a part of another request") << "other id" << false << "не на тот запрос";
        QTest::newRow("the server's error in place of a part") << "error" << true << "the statement was stopped";
    }

    void brokenResultsLeaveTheDataSetWhole()
    {
        testenv::RunCase([&] {
            QFETCH(QString, breakage);
            QFETCH(bool, refresh);
            QFETCH(QString, words);
            // Only the server's error reply leaves both ends in step; every other breakage forces
            // the client to drop the connection and use the scripted server's second connection.
            const bool keepsConnection = breakage == QLatin1String("error");
            const QList<FieldInfo> fields{{QStringLiteral("idgoods"), FieldType::Integer, 0},
                                          {QStringLiteral("mark"), FieldType::String, 40}};
            // Encodes rows of an id and a mark, in the form the two fields above describe.
            const auto rowsOf = [](std::initializer_list<std::pair<int, const char *>> rows) {
                QByteArray items;
                for (const auto &[id, mark] : rows) {
                    cbor::appendArrayHead(items, 2);
                    cbor::appendInteger(items, id);
                    cbor::appendUtf8(items, mark, qsizetype(qstrlen(mark)));
                }
                return items;
            };
            // The first connection plays the broken result. A second connection, used only after a
            // drop, echoes the data of the next request, which is how the final check gets its 9.
            ScriptedServer server(keepsConnection ? 1 : 2, [&](QTcpSocket &socket, int connection) {
                if (!ScriptedServer::readFrame(socket))
                    return;
                ScriptedServer::writeFrame(socket, helloReply());
                std::optional<QCborMap> request = ScriptedServer::readFrame(socket);
                if (connection == 0) {
                    // With no request read, 0 is used as the id.
                    qint64 id = request ? request->value(QStringLiteral("id")).toInteger() : 0;
                    // For a refresh, the first Open gets a whole two-row answer, and the refresh
                    // request read next is the one that gets broken.
                    if (refresh) { // the rows the set holds before its refresh
                        socket.write(openReplyFrame(id, fields, 2, rowsOf({{1, "Хлеб"}, {2, "Молоко"}})));
                        request = ScriptedServer::readFrame(socket);
                        id = request ? request->value(QStringLiteral("id")).toInteger() : 0;
                    }
                    // One valid part with one row, followed by whatever breakage the row asks for.
                    socket.write(openReplyFrame(id, fields, 1, rowsOf({{1, "Хлеб"}}), true));
                    if (breakage == QLatin1String("garbage"))
                        socket.write(QByteArray("\0\0\0\2\xff\xff", 6));
                    else if (breakage == QLatin1String("fields"))
                        socket.write(openReplyFrame(id, fields, 1, rowsOf({{2, "Молоко"}}), false));
                    else if (breakage == QLatin1String("short row")) {
                        QByteArray shortRow;
                        cbor::appendArrayHead(shortRow, 1);
                        cbor::appendInteger(shortRow, 2);
                        socket.write(openPartFrame(id, 1, shortRow, false));
                    } else if (breakage == QLatin1String("other id"))
                        socket.write(openPartFrame(id + 1, 1, rowsOf({{2, "Молоко"}}), false));
                    else if (breakage == QLatin1String("error"))
                        socket.write(encodeFrame(errorReply(id, QLatin1String(errorclass::Execution),
                                                            QStringLiteral("the statement was stopped: the server is stopping"))));
                    socket.waitForBytesWritten(5000);
                    // Returning hangs up, so the client's next request has to reconnect.
                    if (!keepsConnection)
                        return;
                    // In the error row the connection survives, so the next request is read and
                    // answered here on the same socket.
                    request = ScriptedServer::readFrame(socket);
                }
                // On the second connection, or after an error reply, echoes the request's data
                // back.
                if (request)
                    ScriptedServer::writeFrame(socket, dataReply(request->value(QStringLiteral("id")).toInteger(),
                                                                 fromCbor(request->value(QStringLiteral("data")))));
            });
            // Shared because SetRemoteServer takes a shared pointer, and the test still needs the
            // connection after the data set has used it.
            auto connection = std::make_shared<TSocketConnection>();
            connection->SetHost(local(server.port()));
            TClientDataSet set;
            set.SetRemoteServer(connection);
            set.SetProviderName(QStringLiteral("provGoods"));
            set.SetCommandText(QStringLiteral("select idgoods, mark from Goods"));
            if (refresh) {
                set.Open();
                // Two rows before the refresh; they must still be there after the refresh fails.
                QCOMPARE(set.RecordCount(), 2);
            }
            try {
                refresh ? set.Refresh() : set.Open();
                QFAIL("a broken result was taken");
            } catch (const Exception &e) {
                QVERIFY2(e.Message().contains(words), qPrintable(e.Message()));
                if (breakage == QLatin1String("error"))
                    QVERIFY(dynamic_cast<const EServerError *>(&e));
            }
            // A failed Open leaves the set closed, and a failed Refresh leaves it active.
            QCOMPARE(set.Active(), refresh);
            if (refresh) {
                QCOMPARE(set.RecordCount(), 2);
                set.Last();
                // The last row is the second row of the first answer, which the broken refresh
                // never sent, so the old rows were kept whole.
                QCOMPARE(set.FieldByName(QStringLiteral("mark"))->AsString(), QStringLiteral("Молоко"));
            }
            // The echoed 9 shows the connection serves the next request, whether it had to
            // reconnect or not.
            QCOMPARE(connection->DataRequest(CheckProvider, 9).toInt(), 9);
        });
    }

    // The parts of a result nobody reads to the end are not taken for the reply to the next request:
    // a result let go early, or one still held when the next request goes, drops its connection.
    void unreadPartsDoNotAnswerTheNextRequest()
    {
        testenv::RunCase([&] {
            TSocketConnection connection;
            connection.SetHost(local(m_port));
            // Crossing Goods with itself makes a result big enough to come in more than one part,
            // so parts are left unread.
            const QString cross = QStringLiteral("select g1.idgoods, g1.mark, g2.mark from Goods g1, Goods g2");
            std::vector<TRowReader::Value> values(3);
            {
                TRemoteResult dropped = connection.Open(QStringLiteral("provGoods"), cross, {});
                // Only the first part and one row of it are read before the result goes out of
                // scope.
                QVERIFY(dropped.Reader->NextPart() > 0);
                dropped.Reader->ReadRow(3, values.data());
            }
            // The next request must get its own echo, not a stale part of the dropped result.
            QCOMPARE(connection.DataRequest(CheckProvider, 11).toInt(), 11);

            TRemoteResult held = connection.Open(QStringLiteral("provGoods"), cross, {});
            const qsizetype first = held.Reader->NextPart();
            QVERIFY(first > 0);
            // A request sent while the held result still has parts coming; its echo of 12 must
            // come back right.
            QCOMPARE(connection.DataRequest(CheckProvider, 12).toInt(), 12);
            // Rows of a part already received can still be read after the request above.
            for (qsizetype r = 0; r < first; ++r)
                held.Reader->ReadRow(3, values.data());
            // The connection was dropped to serve the request above, so asking for another part
            // raises.
            QVERIFY_THROWS_EXCEPTION(Exception, held.Reader->NextPart());
            // After that error the connection reconnects and serves the next request.
            QCOMPARE(connection.DataRequest(CheckProvider, 13).toInt(), 13);
        });
    }

    // A server of another protocol version is told apart from another program, in words the seller
    // can act on.
    void otherVersionsAreToldApart_data()
    {
        // The hello answer the scripted server sends, and words the raised message must contain.
        QTest::addColumn<QCborMap>("helloAnswer");
        QTest::addColumn<QString>("words");
        // What a server of the version before answers a newer client.
        QTest::newRow("older server refuses")
            << errorReply(QVariant(), QLatin1String(errorclass::WrongServer),
                          QStringLiteral("this is dalsrv.DalSrvr version 1, not dalsrv.DalSrvr version 2"))
            << "отказал в подключении: this is dalsrv.DalSrvr version 1";
        // Accepts the hello under the right server name but with a version one below the client's,
        // so only the version differs.
        QTest::newRow("server of another version accepts")
            << QCborMap{{QStringLiteral("ok"), true}, {QStringLiteral("server"), QStringLiteral("dalsrv.DalSrvr")},
                        {QStringLiteral("version"), ProtocolVersion - 1}}
            << QStringLiteral("работает по протоколу версии %1, а программа по версии %2").arg(ProtocolVersion - 1).arg(ProtocolVersion);
    }

    void otherVersionsAreToldApart()
    {
        testenv::RunCase([&] {
            QFETCH(QCborMap, helloAnswer);
            QFETCH(QString, words);
            // Sends the row's hello answer and nothing more.
            ScriptedServer server(1, [&](QTcpSocket &socket, int) {
                if (ScriptedServer::readFrame(socket))
                    ScriptedServer::writeFrame(socket, helloAnswer);
            });
            TSocketConnection connection;
            connection.SetHost(local(server.port()));
            try {
                connection.Open();
                QFAIL("connected to a server of another version");
            } catch (const EServerError &e) {
                QVERIFY2(e.Message().contains(words), qPrintable(e.Message()));
            }
            QVERIFY(!connection.Connected());
        });
    }

    void silentServerTimesOut()
    {
        testenv::RunCase([&] {
            TSocketConnection connection;
            connection.SetHost(local(m_port));
            // A first round trip makes sure the connection is up before the server is frozen.
            QCOMPARE(connection.DataRequest(CheckProvider, 1).toInt(), 1);
            m_server->pause();
            QElapsedTimer waited;
            waited.start();
            try {
                connection.DataRequest(CheckProvider, 2);
                // Resumed before QFAIL, which returns from the case, so the shared server is never
                // left frozen for later cases.
                m_server->resume();
                QFAIL("a frozen server answered");
            } catch (const Exception &e) {
                // Resumed before the check, for the same reason.
                m_server->resume();
                QVERIFY2(e.Message().contains(QStringLiteral("не ответил")), qPrintable(e.Message()));
            }
            // The connection check gives up after its 2 s, not the 30 s of the other requests.
            QVERIFY(waited.elapsed() < 10000);
            // After the resume, the same connection serves the next request and echoes 5.
            QCOMPARE(connection.DataRequest(CheckProvider, 5).toInt(), 5);
        });
    }
};

RZ_TEST_MAIN(TestSocketConnection)
#include "tst_socketconnection.moc"
