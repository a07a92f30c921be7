/*
 * Writes crash reports as text files into a folder set by SetOutputFolder, which also copies the
 * path into a fixed byte buffer for the signal handler. Install routes fatal signals to
 * onFatalSignal and std::terminate to onTerminate, while WriteReport serves onTerminate and
 * outside callers alike. onFatalSignal and onTerminate test one shared flag, so at most one of
 * them writes a report, and both then end the process through the default action. Nothing is
 * written until a folder is set.
 */
#include "CrashReporter.h"

#include <QDateTime>
#include <QDir>
#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace CrashReporter {
namespace {

QString g_folder;
int g_sendMode = 0;
// The folder as bytes for the signal handler, which must not allocate.
char g_folderBytes[4096] = {0};
// Set by the first of onFatalSignal or onTerminate to run and never cleared, so a fault while a
// report is being written adds no second report.
std::atomic_flag g_reporting = ATOMIC_FLAG_INIT;

void writeAll(int fd, const char *text) { (void)!::write(fd, text, std::strlen(text)); }

// Fills the buffer from its end backwards: 305 writes '5', '0', '3' and leaves the text starting
// at buffer + i.
void writeNumber(int fd, unsigned long value)
{
    char buffer[24];
    int i = sizeof buffer;
    buffer[--i] = 0;
    do {
        buffer[--i] = char('0' + value % 10);
        value /= 10;
    } while (value && i > 0);
    writeAll(fd, buffer + i);
}

// Async-signal-safe: fixed buffers, open/write/backtrace_symbols_fd only.
void onFatalSignal(int signal)
{
    if (!g_reporting.test_and_set() && g_folderBytes[0]) {
        char path[4200];
        // The folder is at most 4095 bytes, which leaves room for the prefix, up to twenty pid
        // digits, the suffix and the terminator.
        std::strcpy(path, g_folderBytes);
        std::strcat(path, "/crash-signal-");
        char digits[24];
        int i = sizeof digits;
        digits[--i] = 0;
        unsigned long pid = static_cast<unsigned long>(::getpid());
        do {
            digits[--i] = char('0' + pid % 10);
            pid /= 10;
        } while (pid && i > 0);
        std::strcat(path, digits + i);
        std::strcat(path, ".txt");
        // One file per process id; a file left by an earlier process with the same id is truncated
        // and overwritten.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            writeAll(fd, "Rarazado crash report\nkind: fatal signal ");
            writeNumber(fd, static_cast<unsigned long>(signal));
            writeAll(fd, " (");
            writeAll(fd, strsignal(signal));
            writeAll(fd, ")\nstack trace:\n");
            void *frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // Reached with or without a report: restoring the default action and raising again ends the
    // process as the signal would have without this handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void onTerminate()
{
    QString message = QStringLiteral("std::terminate without an active exception");
    // Inside a terminate handler this is the exception in flight, when terminate came from one
    // that nobody caught.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            message = QStringLiteral("uncaught exception: %1").arg(QString::fromUtf8(e.what()));
        } catch (...) {
            message = QStringLiteral("uncaught exception of an unknown type");
        }
    }
    if (!g_reporting.test_and_set())
        WriteReport(QStringLiteral("uncaught exception"), message);
    // So that the abort ends the process directly instead of passing through onFatalSignal.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace

void Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int s : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS})
        std::signal(s, onFatalSignal);
    std::set_terminate(onTerminate);
}

void SetOutputFolder(const QString &folder)
{
    g_folder = folder;
    const QByteArray bytes = QFile::encodeName(folder);
    // A longer folder is cut to 4095 bytes for signal reports only; WriteReport keeps using the
    // full path.
    const size_t n = std::min(sizeof g_folderBytes - 1, size_t(bytes.size()));
    std::memcpy(g_folderBytes, bytes.constData(), n);
    g_folderBytes[n] = 0;
}

QString OutputFolder() { return g_folder; }
void SetEmailSendMode(int mode) { g_sendMode = mode; }
int EmailSendMode() { return g_sendMode; }

QString WriteReport(const QString &kind, const QString &message)
{
    if (g_folder.isEmpty())
        return {};
    const QDateTime now = QDateTime::currentDateTime();
    // The time to the millisecond plus the process id keeps reports of one process, or of two
    // processes, in separate files.
    const QString path = QDir(g_folder).filePath(
        QStringLiteral("crash-%1-%2.txt")
            .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
            .arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return {};
    QByteArray text = "Rarazado crash report\n";
    text += "time: " + now.toString(Qt::ISODateWithMs).toUtf8() + '\n';
    text += "kind: " + kind.toUtf8() + '\n';
    text += "message: " + message.toUtf8() + '\n';
    text += "stack trace:\n";
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    // backtrace_symbols returns one allocated array that free releases; when it fails, the report
    // keeps only its heading lines.
    if (char **symbols = ::backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i)
            text += QByteArray("  ") + symbols[i] + '\n';
        std::free(symbols);
    }
    file.write(text);
    // A failed write returns an empty string, though the file may already exist in part.
    return file.error() == QFileDevice::NoError ? path : QString();
}

}
