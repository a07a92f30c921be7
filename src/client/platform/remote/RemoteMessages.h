/*
 * Each function builds one message for the user, in Russian, by filling its placeholders with
 * QString::arg. Callers wrap the result in an Exception or an EServerError. PeerClosed and
 * SocketReason instead look up their English source texts under Qt's own QNativeSocketEngine
 * context, so a loaded Qt translation gives them the wording Qt uses for its own sockets.
 */
#pragma once
// Texts of the socket connection's failures, in one place. Each names the server it was talking to.

#include <QCoreApplication>
#include <QString>

#include <cerrno>

namespace remotemsg {

// Raised by BusyGuard when a request is started on a connection that is still serving another one.
inline QString Busy() { return QStringLiteral("Запрос к серверу уже выполняется"); }
inline QString NoServerName() { return QStringLiteral("Не задано имя сервера"); }
// Given m_host as it was set, untrimmed, so the user sees the name they entered.
inline QString BadServerName(const QString &host) { return QStringLiteral("Неверное имя сервера \"%1\"").arg(host); }
inline QString NoAnswer(const QString &host) { return QStringLiteral("Сервер %1 не ответил").arg(host); }
// Not a message on its own: it is the detail of WrongServer when the server greeted under another
// name.
inline QString ServerVersion(const QString &server, qint64 version)
{ return QStringLiteral("%1 версии %2").arg(server).arg(version); }
inline QString ServerBusy(const QString &host, const QString &reason)
{ return QStringLiteral("Сервер %1 сейчас не принимает новых подключений: %2").arg(host, reason); }
inline QString Refused(const QString &host, const QString &reason)
{ return QStringLiteral("Сервер %1 отказал в подключении: %2").arg(host, reason); }
// The server's protocol version fills %2 and this program's fills %3.
inline QString OtherVersion(const QString &host, qint64 serverVersion, qint64 ourVersion)
{
    return QStringLiteral("Сервер %1 работает по протоколу версии %2, а программа по версии %3: обновите сервер или программу")
        .arg(host).arg(serverVersion).arg(ourVersion);
}
inline QString WrongServer(const QString &host, const QString &expected, const QString &detail)
{ return QStringLiteral("На %1 работает не сервер %2: %3").arg(host, expected, detail); }
inline QString CannotConnect(const QString &host, quint16 port, const QString &reason)
{ return QStringLiteral("Не удалось подключиться к серверу %1:%2: %3").arg(host).arg(port).arg(reason); }
inline QString NotProtocol(const QString &host, const QString &detail)
{ return QStringLiteral("Сервер %1 ответил не по протоколу: %2").arg(host, detail); }
inline QString WrongReply(const QString &host) { return QStringLiteral("Сервер %1 ответил не на тот запрос").arg(host); }
// For a request that must not be sent again once it has gone out, when the connection broke after
// it was sent.
inline QString OutcomeUnknown(const QString &host, const QString &reason)
{ return QStringLiteral("Связь с сервером %1 прервалась, результат запроса неизвестен: %2").arg(host, reason); }
inline QString ResultBroken(const QString &host, const QString &reason)
{ return QStringLiteral("Связь с сервером %1 прервалась во время передачи данных: %2").arg(host, reason); }
inline QString ResultCut(const QString &host)
{ return QStringLiteral("Передача данных с сервера %1 прервана: соединение было закрыто").arg(host); }
// seconds is the timeout in milliseconds divided by 1000.0, so 2500 ms reads as 2.5.
inline QString Timeout(const QString &host, double seconds)
{ return QStringLiteral("Сервер %1 не ответил за %2 с").arg(host).arg(seconds); }
inline QString NoConnection(const QString &host, const QString &reason)
{ return QStringLiteral("Нет связи с сервером %1: %2").arg(host, reason); }

// The server ended the connection (as Qt words it for its own sockets, in Qt's translation).
inline QString PeerClosed()
{
    return QCoreApplication::translate("QNativeSocketEngine", "The remote host closed the connection");
}

// A socket's system error as Qt words it for its own sockets, in Qt's translation; an error Qt has
// no text for, as the system words it.
inline QString SocketReason(int error)
{
    const char *text = nullptr;
    switch (error) {
    // QT_TRANSLATE_NOOP only marks the literal for the translation tools and yields it unchanged;
    // the translation is looked up once, at the return below.
    case ECONNREFUSED: text = QT_TRANSLATE_NOOP("QNativeSocketEngine", "Connection refused"); break;
    case ETIMEDOUT: text = QT_TRANSLATE_NOOP("QNativeSocketEngine", "Connection timed out"); break;
    case ENETUNREACH: text = QT_TRANSLATE_NOOP("QNativeSocketEngine", "Network unreachable"); break;
    case EHOSTUNREACH: text = QT_TRANSLATE_NOOP("QNativeSocketEngine", "Host unreachable"); break;
    case EADDRNOTAVAIL: text = QT_TRANSLATE_NOOP("QNativeSocketEngine", "The address is not available"); break;
    case ECONNRESET: text = QT_TRANSLATE_NOOP("QNativeSocketEngine", "Connection reset by peer"); break;
    // A send on a connection the server has closed fails with EPIPE, because MSG_NOSIGNAL keeps it
    // from raising SIGPIPE, so it reads as the server's close.
    case EPIPE: return PeerClosed();
    case ENETRESET: text = QT_TRANSLATE_NOOP("QNativeSocketEngine", "Network dropped connection on reset"); break;
    case EACCES:
    case EPERM: text = QT_TRANSLATE_NOOP("QNativeSocketEngine", "Permission denied"); break;
    // Any other error is worded by qt_error_string, the system's own text, and is not translated.
    default: return qt_error_string(error);
    }
    return QCoreApplication::translate("QNativeSocketEngine", text);
}

}
