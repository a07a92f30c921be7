/*
 * Runs the till driver as a child process and keeps each "@ " line it prints as a report that
 * callers take one at a time. Commands go to the child's standard input and are numbered here by
 * count, matching the driver's own numbering from 1, so that send()'s number names the "done" and
 * "error" reports finish() looks for. Each report carries a taken flag: next() and read() set it,
 * and reports of other kinds stay for later calls or for untaken(). start() comes first; it
 * answers the seller dialog and waits for "ready".
 */
#include "TillProcess.h"

#include "ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QSettings>

#include <csignal>

namespace testenv {

TillProcess::TillProcess(QString name, quint16 serverPort, QString reportFolder)
    : m_name(std::move(name)), m_home(QDir::tempPath() + QStringLiteral("/rz-till-XXXXXX"))
{
    const QString home = m_home.path();
    // The server address is written into the settings file under the temporary home, and sync()
    // puts it on disk before the till starts and reads it.
    QSettings settings(home + QStringLiteral("/.config/Brovendal/rarazado.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Connect/ServerName"), QStringLiteral("127.0.0.1:%1").arg(serverPort));
    settings.sync();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and the XDG folders all point into this till's temporary directory, so tills on one
    // machine keep separate settings and window placement.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    if (reportFolder.isEmpty())
        environment.remove(QStringLiteral("RARAZADO_REPORT_PDF"));
    else
        environment.insert(QStringLiteral("RARAZADO_REPORT_PDF"), reportFolder);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    DieWithParent(m_process);
}

TillProcess::~TillProcess()
{
    // A till still running at the end is killed, with up to 5 seconds for it to go, so no child
    // outlives its test object.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool TillProcess::start(int sellerIndex)
{
    m_process.start(QStringLiteral(TILL_DRIVER_PATH), {});
    if (!m_process.waitForStarted(10000)) {
        m_failure = QStringLiteral("the till did not start");
        return false;
    }
    const std::optional<QString> dialog = nextModal(20000);
    // The driver reports a modal window by its object name first, so the seller dialog shows as
    // "frmPerson TITLE|TEXT".
    if (!dialog || !dialog->startsWith(QLatin1String("frmPerson "))) {
        m_failure = QStringLiteral("no seller dialog: ") + dialog.value_or(QStringLiteral("nothing"));
        return false;
    }
    // With sellerIndex 2, two "key Down" commands and then the click are sent unawaited; the
    // driver runs them in the order they arrived.
    for (int i = 0; i < sellerIndex; ++i)
        send(QStringLiteral("key Down"));
    send(QStringLiteral("click btnOK"));
    if (!next(QStringLiteral("ready"), 20000)) {
        m_failure = QStringLiteral("the main window did not start");
        return false;
    }
    // With a timeout of 0 this only takes a "modal none" already read, so a later nextModal() does
    // not mistake it for a new window.
    next(QStringLiteral("modal none"), 0); // the seller dialog's end
    return true;
}

int TillProcess::send(const QString &command)
{
    m_process.write(command.toUtf8() + '\n');
    m_process.waitForBytesWritten(5000);
    // The first command sent gets 1, as the driver counts each line it reads.
    return ++m_commands;
}

bool TillProcess::run(const QString &command, int timeoutMs)
{
    return finish(send(command), timeoutMs);
}

bool TillProcess::finish(int number, int timeoutMs)
{
    if (!next(QStringLiteral("done %1").arg(number), timeoutMs)) {
        m_failure = QStringLiteral("command %1 did not return").arg(number);
        return false;
    }
    // The driver says "error N" before "done N", so the error is already read; errors are never
    // marked taken, and the whole list is searched.
    const QString error = QStringLiteral("error %1 ").arg(number);
    for (const QString &report : std::as_const(m_reports)) {
        if (report.startsWith(error)) {
            m_failure = QStringLiteral("command %1: %2").arg(number).arg(report.mid(error.size()));
            return false;
        }
    }
    return true;
}

// Takes what the till wrote, waiting for it at most timeoutMs; true when lines came.
bool TillProcess::readMore(int timeoutMs)
{
    if (m_process.bytesAvailable() == 0 && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(timeoutMs);
    const QByteArray data = m_process.readAll();
    if (data.isEmpty())
        return false;
    m_partial += data;
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
        if (line.startsWith(QLatin1String("@ "))) {
            m_reports << line.mid(2);
            m_taken << false;
        }
    }
    return true;
}

std::optional<QString> TillProcess::next(const QString &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype from = 0;
    for (;;) {
        for (qsizetype i = from; i < m_reports.size(); ++i) {
            if (!m_taken[i] && m_reports[i].startsWith(prefix)) {
                m_taken[i] = true;
                return m_reports[i].mid(prefix.size());
            }
        }
        // Reports already scanned did not match, so the next round looks only at those readMore()
        // adds.
        from = m_reports.size();
        // Each wait lasts at most 200 ms, so a till that exited is noticed soon; with 15000 ms
        // left it waits 200, with 50 ms left it waits 50.
        if (readMore(int(qBound<qint64>(qint64(0), deadline.remainingTime(), qint64(200)))))
            continue;
        if (deadline.hasExpired() || !running())
            return std::nullopt;
    }
}

QStringList TillProcess::read(const QString &command, const QString &prefix)
{
    const int number = send(command);
    next(QStringLiteral("done %1").arg(number));
    QStringList found;
    // A reading command's reports come before its "done", so the search stops there.
    for (qsizetype i = 0; i < m_reports.size(); ++i) {
        if (m_reports[i] == QStringLiteral("done %1").arg(number))
            break;
        if (!m_taken[i] && m_reports[i].startsWith(prefix)) {
            m_taken[i] = true;
            found << m_reports[i].mid(prefix.size());
        }
    }
    return found;
}

QStringList TillProcess::untaken(const QString &prefix) const
{
    QStringList found;
    for (qsizetype i = 0; i < m_reports.size(); ++i)
        if (!m_taken[i] && m_reports[i].startsWith(prefix))
            found << m_reports[i].mid(prefix.size());
    return found;
}

std::optional<int> TillProcess::waitForExit(int timeoutMs)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return std::nullopt;
    // Output still buffered after the exit is read in full, so the transcript holds the till's
    // last lines.
    while (readMore(0)) {
    }
    if (m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

void TillProcess::sendSignal(int signal) { ::kill(pid_t(m_process.processId()), signal); }

QString TillProcess::transcript() const
{
    return QStringLiteral("till %1 said:\n  ").arg(m_name) + m_reports.join(QStringLiteral("\n  "));
}

}
