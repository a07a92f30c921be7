#pragma once
// A private shop for end-to-end tests: dalsrv on a free loopback port over a database in a temporary
// folder, seeded by the test, with the workstation's server name pointed at it; and the data object
// opened against it with the seller dialog answered.

#include "ServerProcess.h"

#include <QTemporaryDir>
#include <QVariantList>

#include <functional>
#include <memory>

class QDialog;
class QTimer;
class TMidasData;

namespace testenv {

class ShopFixture
{
public:
    ShopFixture();
    ~ShopFixture();

    // Starts the server (extraArgs after --db, e.g. {"--now", ...}) and writes the server name.
    bool start(const QStringList &extraArgs = {});
    bool stop() { return m_server->stop(); }
    bool restart(const QStringList &extraArgs = {});
    ServerProcess &server() { return *m_server; }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("shop.db")); }

    // Runs a statement of the server's own SQL on the database directly (seeding, checking).
    void exec(const QString &sql, const QVariantList &params = {});
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    QList<QVariantList> rows(const QString &sql, const QVariantList &params = {});

    // A small shop: sellers "Анна" (1) and "Борис" (2); units шт (1), кг (2); goods 1..4
    // (Хлеб 30.00 rest 100, Молоко 55.50 rest 50, Сахар кг 80.00 rest 20, hidden Соль 10 rest 5);
    // traders (special 1) and buyers (special 3): idr 5 "Смирнов", idr 6 "О'Нил".
    void seedSmallShop();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServerProcess> m_server;
};

// Creates and opens the data object; the seller dialog is answered by choosing the seller at
// `personIndex`, or cancelled when it is negative. Empty when the creation failed.
std::shared_ptr<TMidasData> OpenDataObject(int personIndex = 0);

// Accepts the seller dialog, choosing the first seller, as soon as its modal loop runs (benchmarks:
// no poll interval in the measured time).
void AcceptSellerDialogAtOnce();

// Answers the next modal dialog within a few seconds by running `answer` on it. The returned poller
// deletes itself once it answered or gave up, and goes with `context` (default: the application):
// a test drops answers it no longer expects by deleting either.
QTimer *AnswerNextDialog(const std::function<void(QDialog *)> &answer, QObject *context = nullptr);

}
