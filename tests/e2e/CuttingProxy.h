#pragma once
// A loopback proxy between tills and their server that cuts a request short: the tills connect to it
// as to the server, and it passes every frame on both ways, in a thread of its own (a test waits on
// its tills without running its event loop). Armed with a piece of text, it watches the requests for
// the first frame that holds it, and then runs the cut: before passing that frame on, just after, or
// once the server has answered it, in place of the answer (which the till then never gets). The cut
// (a test's: say, killing the server) runs in the proxy's thread; the connection it came on is
// dropped with it.

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace testenv {

class CuttingProxy
{
public:
    enum class When { BeforeTheRequest, AfterTheRequest, InsteadOfTheAnswer };

    explicit CuttingProxy(quint16 serverPort);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    quint16 port() const { return m_port; }
    // Cuts once, at the next request frame whose bytes hold `marker`.
    void arm(const QByteArray &marker, When when, std::function<void()> cut);
    bool cutDone() const { return m_cutDone; }

private:
    class Worker;
    QThread m_thread;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_cutDone{false};
};

}
