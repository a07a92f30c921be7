#include "ServerProcess.h"

#include "protocol/RowCodec.h"

#include "protocol/Frame.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace testenv {

void DieWithParent(QProcess &process)
{
    // The pid is taken here, before the fork, because inside the modifier getpid would give the
    // child's own pid.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only calls that are safe there.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the test ended before the line above took effect
            ::_exit(127);
    });
}

// Status lines look like "VmRSS:    12345 kB": after the key, the first token of the trimmed rest
// is parsed, giving 12345. Keys match by prefix, so the colon keeps one key from matching a longer
// one.
qint64 ProcessStatusKb(qint64 pid, const char *key)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

ServerProcess::ServerProcess(QString databasePath, QStringList extraArgs)
    : m_databasePath(std::move(databasePath)), m_extraArgs(std::move(extraArgs))
{
    // stdout and stderr stay apart so that start reads only the server's own line and errorOutput
    // only what it wrote to stderr.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    DieWithParent(m_process);
}

ServerProcess::~ServerProcess()
{
    // A server still running, as after a failed check, is killed so that it does not outlive the
    // test object.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ServerProcess::start(quint16 port)
{
    QStringList args{QStringLiteral("--db"), m_databasePath, QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"), QString::number(port)};
    args += m_extraArgs;
    m_process.start(QStringLiteral(DALSRV_PATH), args);
    if (!m_process.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(15000);
    // canReadLine waits for a whole line; each wait is at most 100 ms, so both the deadline and an
    // early exit are noticed.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(100);
    }
    m_line = QString::fromUtf8(m_process.readLine()).trimmed();
    if (!m_line.startsWith(QLatin1String("listening on 127.0.0.1:")))
        return false;
    m_port = quint16(m_line.section(QLatin1Char(':'), -1).toUInt());
    return m_port != 0;
}

bool ServerProcess::stop()
{
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(15000))
        return false;
    // A process ended by the signal itself counts as a crash exit, so true needs the server to
    // handle SIGTERM and exit with code 0.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

void ServerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

void ServerProcess::pause()
{
    ::kill(pid_t(m_process.processId()), SIGSTOP);
    // The stop is delivered asynchronously: wait until the process shows as stopped.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
    // The stat line is "pid (comm) state ..."; the state is looked for two characters past the
    // last ')', because the command name may hold spaces or brackets. After 200 tries of 10 ms it
    // returns without an error.
    for (int i = 0; i < 200; ++i) {
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            stat.close();
            const qsizetype end = line.lastIndexOf(')');
            if (end > 0 && line.mid(end + 2, 1) == "T")
                return;
        }
        QThread::msleep(10);
    }
}

void ServerProcess::resume()
{
    ::kill(pid_t(m_process.processId()), SIGCONT);
}

QString ServerProcess::errorOutput()
{
    // Returns what stderr holds so far; text read once is not returned again.
    return QString::fromUtf8(m_process.readAllStandardError());
}

QVariantMap recordValues(std::initializer_list<std::pair<const char *, QVariant>> fields)
{
    QVariantMap values;
    // A name given twice keeps its last value, as QVariantMap::insert replaces the earlier one.
    for (const auto &[name, value] : fields)
        values.insert(QLatin1String(name), value);
    return values;
}

bool RawClient::connectTo(quint16 port)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return m_socket.waitForConnected(10000);
}

bool RawClient::hello()
{
    sendFrame(protocol::helloRequest());
    const auto reply = readReply();
    // False both when no reply came and when the reply lacks ok true.
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

void RawClient::sendFrame(const QCborMap &message)
{
    sendBytes(protocol::encodeFrame(message));
}

void RawClient::sendBytes(const QByteArray &bytes)
{
    m_socket.write(bytes);
    // Waits until the socket has handed every byte to the system, so a following read or close
    // comes after the whole message; it stops early when the connection drops or a wait fails.
    while (m_socket.bytesToWrite() > 0 && m_socket.state() == QAbstractSocket::ConnectedState)
        if (!m_socket.waitForBytesWritten(15000))
            break;
}

std::optional<QCborMap> RawClient::readReply(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // A reply is whole once its length is known and the bytes are there; what follows it stays
        // in the decoder for the next read.
        if (auto frame = m_decoder.next())
            return frame;
        if (deadline.hasExpired())
            return std::nullopt;
        // A failed wait ends the read only when no bytes came either, as when the peer closed;
        // otherwise the loop hands what came to the decoder.
        if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            if (m_socket.bytesAvailable() == 0)
                return std::nullopt;
        m_decoder.append(m_socket.read(qMin<qint64>(m_socket.bytesAvailable(), m_decoder.missingBytes())));
    }
}

protocol::Reply RawClient::readWholeReply(const QString &op, int timeoutMs)
{
    const auto first = readReply(timeoutMs);
    if (!first)
        return {};
    // Parts are read only while the reply is ok and announces more; each part's rows are appended
    // and its more flag carried on.
    protocol::Reply reply = protocol::readReply(*first, op);
    while (reply.ok && reply.more) {
        const auto next = readReply(timeoutMs);
        if (!next)
            return {};
        // readOpenReply takes encoded bytes, so the decoded map is encoded to CBOR again.
        const protocol::Reply part = protocol::readOpenReply(QCborValue(*next).toCbor(), protocol::OpenFrame::Part);
        if (!part.ok)
            return part;
        reply.rows += protocol::cbor::Reader(part.rowData, part.rowsPos).rows();
        reply.more = part.more;
    }
    return reply;
}

protocol::Reply RawClient::call(const QCborMap &request, const QString &op)
{
    sendFrame(request);
    return readWholeReply(op);
}

bool RawClient::closedByPeer(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return true;
        // Each wait of up to 100 ms lets the socket notice a close; data that still arrives is
        // read and dropped.
        if (m_socket.waitForReadyRead(100))
            m_socket.readAll();
    }
    return m_socket.state() != QAbstractSocket::ConnectedState;
}

}
