// dalsrv, the shop's application server.
//   dalsrv --db FILE [--listen ADDR] [--port N] [--demo] [--now YYYY-MM-DDTHH:MM:SS]
//          [--max-clients N] [--statement-timeout SECONDS] [--request-memory MIB]

#include "Clock.h"
#include "Database.h"
#include "RequestHandler.h"
#include "Schema.h"
#include "Server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The two ends of a socket pair: the signal handler writes to [1], and a QSocketNotifier on [0]
// wakes the event loop, because a handler may do only async-signal-safe work such as write.
int g_signalPipe[2] = {-1, -1};

// Writes one byte whatever the signal; nothing reads the byte, its arrival alone fires the
// notifier. A failed write is ignored, since the handler has no way to report it.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// Prints to stderr under the program's name and returns exit status 1, so main can return
// fail(...) directly.
int fail(const QString &message)
{
    std::fprintf(stderr, "dalsrv: %s\n", qPrintable(message));
    return 1;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dalsrv"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The shop's application server."));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Database file."), QStringLiteral("FILE"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (default: all)."),
                                    QStringLiteral("ADDR"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (default 211; 0 picks a free one)."),
                                  QStringLiteral("N"), QStringLiteral("211"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Seed a demo shop into an empty database."));
    const QCommandLineOption now(QStringLiteral("now"), QStringLiteral("Start the server's clock at this local time."),
                                 QStringLiteral("YYYY-MM-DDTHH:MM:SS"));
    const QCommandLineOption maxClients(QStringLiteral("max-clients"),
                                        QStringLiteral("Clients served at once; more are refused (default %1).")
                                            .arg(dalsrv::DefaultMaxClients),
                                        QStringLiteral("N"), QString::number(dalsrv::DefaultMaxClients));
    const QCommandLineOption statementTimeout(
        QStringLiteral("statement-timeout"),
        QStringLiteral("Seconds a request's statements may run before they are stopped (default %1).")
            .arg(dalsrv::DefaultStatementTimeout.count()),
        QStringLiteral("SECONDS"), QString::number(dalsrv::DefaultStatementTimeout.count()));
    const QCommandLineOption requestMemory(
        QStringLiteral("request-memory"),
        QStringLiteral("MiB that the large requests of all clients may take at once; one that would take more is "
                       "refused (default %1).").arg(dalsrv::DefaultRequestMemoryMiB),
        QStringLiteral("MIB"), QString::number(dalsrv::DefaultRequestMemoryMiB));
    parser.addOptions({db, listen, port, demo, now, maxClients, statementTimeout, requestMemory});
    // process handles --help and an unknown option itself, exiting before any of the checks below.
    parser.process(app);

    if (!parser.isSet(db))
        return fail(QStringLiteral("--db FILE is required"));
    bool portOk = false;
    // toUInt refuses a sign or text; 0 passes and is handed on so the listener picks a free port.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535)
        return fail(QStringLiteral("invalid port \"%1\"").arg(parser.value(port)));
    bool clientsOk = false;
    const int clientCount = parser.value(maxClients).toInt(&clientsOk);
    if (!clientsOk || clientCount < 1 || clientCount > 100000)
        return fail(QStringLiteral("invalid --max-clients \"%1\": expected 1 to 100000").arg(parser.value(maxClients)));
    bool timeoutOk = false;
    const double timeoutSeconds = parser.value(statementTimeout).toDouble(&timeoutOk);
    // Written as a negated range test, so a NaN, which fails every comparison, is refused too.
    if (!timeoutOk || !(timeoutSeconds >= 0.001 && timeoutSeconds <= 86400))
        return fail(QStringLiteral("invalid --statement-timeout \"%1\": expected 0.001 to 86400 seconds")
                        .arg(parser.value(statementTimeout)));
    // Rounds to the nearest millisecond: the smallest accepted 0.001 s gives 1 ms, 1.5 s gives
    // 1500 ms.
    const std::chrono::milliseconds timeout(qint64(timeoutSeconds * 1000.0 + 0.5));
    bool memoryOk = false;
    const qint64 memoryMiB = parser.value(requestMemory).toLongLong(&memoryOk);
    // The upper bound keeps the byte count memoryMiB * 1024 * 1024, at most 2^40, well within
    // qint64.
    if (!memoryOk || memoryMiB < 1 || memoryMiB > 1024 * 1024)
        return fail(QStringLiteral("invalid --request-memory \"%1\": expected 1 to 1048576 MiB").arg(parser.value(requestMemory)));
    QHostAddress address(QHostAddress::Any);
    if (parser.isSet(listen)) {
        const QString text = parser.value(listen);
        // localhost is mapped by hand because QHostAddress parses only numeric addresses; a null
        // result means the text was none.
        address = text == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(text);
        if (address.isNull())
            return fail(QStringLiteral("invalid listen address \"%1\"").arg(text));
    }
    // One clock object goes to the database set-up and to the server, so seeding and later
    // requests read the same time; --now starts it at a fixed local time.
    std::unique_ptr<dalsrv::ServerClock> clock;
    if (parser.isSet(now)) {
        const QDateTime start = QDateTime::fromString(parser.value(now), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!start.isValid())
            return fail(QStringLiteral("invalid --now \"%1\": expected YYYY-MM-DDTHH:MM:SS").arg(parser.value(now)));
        clock = std::make_unique<dalsrv::ServerClock>(start);
    } else {
        clock = std::make_unique<dalsrv::ServerClock>();
    }

    const QString path = parser.value(db);
    // The database is opened, given its schema and optionally seeded inside this block, and
    // destroyed at its end before the server is given the path; a DatabaseError ends the program
    // with its message.
    try {
        dalsrv::Database database(path, *clock);
        dalsrv::createSchema(database);
        if (parser.isSet(demo))
            dalsrv::seedDemo(database, clock->now().date());
    } catch (const dalsrv::DatabaseError &e) {
        return fail(e.message());
    }

    // Created before the handlers are installed, so a signal can never write to descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return fail(QStringLiteral("cannot set up signal handling"));
    QSocketNotifier stopNotifier(g_signalPipe[0], QSocketNotifier::Read);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, a write to a closed client connection fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    dalsrv::Server server(path, *clock, timeout, clientCount, memoryMiB * 1024 * 1024);
    if (!server.listenAll(address, quint16(portNumber)))
        return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(portNumber).arg(server.errorString()));
    // On the first byte the notifier is disabled, so later signals, whose bytes stay unread, do
    // not run stop and quit again.
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        stopNotifier.setEnabled(false);
        server.stop();
        app.quit();
    });

    // The port printed is the one actually bound, which differs from --port when 0 asked for a
    // free one; stdout is flushed so a reader on a pipe sees the line at once.
    std::printf("listening on %s:%u\n", qPrintable(server.serverAddress().toString()), unsigned(server.serverPort()));
    std::fflush(stdout);

    // stop runs after the loop as well, covering an exit from exec that did not come through the
    // signal path.
    const int rc = app.exec();
    server.stop(); // every session has finished its request and closed its database
    return rc;
}
