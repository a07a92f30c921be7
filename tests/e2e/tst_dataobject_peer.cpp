// A peer that greets like the shop's server but knows no provSelect: the seller-table test tells the
// seller a server is required and asks the program to quit; no data object is left.

#include "TestEnv.h"

#include "core/ResStrings.h"
#include "core/Utilities.h"
#include "data/MidasData.h"
#include "platform/Application.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <thread>

namespace {

// Serves on its own thread, since the workstation's requests block the GUI thread while they wait.
class ForeignPeer
{
public:
    ForeignPeer()
    {
        std::atomic<quint16> port{0};
        m_thread = std::thread([this, &port] { run(port); });
        for (int i = 0; i < 500 && port == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_port = port;
    }
    ~ForeignPeer()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 port() const { return m_port; }
    QStringList providersAsked() const
    {
        std::lock_guard lock(m_mutex);
        return m_providers;
    }

private:
    void run(std::atomic<quint16> &port)
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            port = 1; // the client fails to connect; the test then fails on what it expects
            return;
        }
        port = server.serverPort();
        while (!m_stop) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            serve(*socket);
        }
    }

    void serve(QTcpSocket &socket)
    {
        protocol::FrameDecoder frames;
        while (!m_stop && socket.state() == QAbstractSocket::ConnectedState) {
            if (!socket.waitForReadyRead(50))
                continue;
            frames.append(socket.readAll());
            while (const std::optional<QCborMap> frame = frames.next()) {
                const protocol::Request request = protocol::readRequest(*frame);
                socket.write(protocol::encodeFrame(answer(request)));
                socket.waitForBytesWritten(1000);
            }
        }
    }

    QCborMap answer(const protocol::Request &request)
    {
        using namespace protocol;
        if (request.op == QLatin1String(op::Hello))
            return helloReply();
        {
            std::lock_guard lock(m_mutex);
            m_providers << request.provider;
        }
        if (request.op == QLatin1String(op::Execute))
            return executeReply(request.id, 0);
        return errorReply(request.id, QLatin1String(errorclass::UnknownProvider),
                          QStringLiteral("Provider \"%1\" not found").arg(request.provider));
    }

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    QStringList m_providers;
};

}

class TestDataObjectPeer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverWithoutSelectProviderAsksToQuit()
    {
        ForeignPeer peer;
        QVERIFY(peer.port() > 1);
        SetServerName(QStringLiteral("127.0.0.1:%1").arg(peer.port()));
        testenv::BoxRecorder boxes;
        QVERIFY(!TApplication::Terminated());

        QVERIFY(!NewTerminalData());

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(boxes.boxes.first().caption, QStringLiteral("Ошибка подключения"));
        QCOMPARE(boxes.boxes.first().text, rsServerRequired);
        QCOMPARE(boxes.boxes.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(TApplication::Terminated());
        // The purge ran, the seller-table test failed, and nothing was asked after it.
        QCOMPARE(peer.providersAsked(), (QStringList{QStringLiteral("provExecute"), QStringLiteral("provSelect")}));
    }
};

RZ_TEST_MAIN(TestDataObjectPeer)
#include "tst_dataobject_peer.moc"
