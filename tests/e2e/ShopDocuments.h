#pragma once
// Documents and their rows written straight into a test shop's database.

#include "ShopFixture.h"

#include "data/MidasData.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <utility>

namespace testenv {

// Stands between a data set and its connection to the server, to play what another till does at a
// chosen moment: `beforeExecute` runs once, before the next statement executed whose text starts
// with `executePrefix` (alone or in a batch); `afterApply` runs once, after the next apply is
// answered. `dropKeys` takes the inserted keys out of an apply's answer, as a server of old would send
// it. `opened` lists the statements it opened, in order.
class Interposer : public IRemoteServer
{
public:
    explicit Interposer(std::shared_ptr<IRemoteServer> inner) : m_inner(std::move(inner)) {}

    // Puts a new interposer between the data set and its server.
    static std::shared_ptr<Interposer> Between(TClientDataSet &dataSet)
    {
        auto interposer = std::make_shared<Interposer>(dataSet.RemoteServer());
        dataSet.SetRemoteServer(interposer);
        return interposer;
    }

    std::function<void()> beforeExecute;
    QString executePrefix;
    std::function<void()> afterApply;
    bool dropKeys = false;
    QStringList opened;

    TRemoteResult Open(const QString &Provider, const QString &Sql, const QVariantList &Params) override
    {
        opened << Sql;
        return m_inner->Open(Provider, Sql, Params);
    }
    int Execute(const QString &Provider, const QString &Sql, const QVariantList &Params) override
    {
        if (beforeExecute && Sql.startsWith(executePrefix, Qt::CaseInsensitive))
            std::exchange(beforeExecute, nullptr)();
        return m_inner->Execute(Provider, Sql, Params);
    }
    TApplyResult ApplyUpdates(const QString &Provider, const QList<TDeltaRecord> &Delta, int MaxErrors,
                              const QString &Token) override
    {
        TApplyResult result = m_inner->ApplyUpdates(Provider, Delta, MaxErrors, Token);
        if (dropKeys)
            result.InsertedKeys.clear();
        if (afterApply)
            std::exchange(afterApply, nullptr)();
        return result;
    }
    QVariant DataRequest(const QString &Provider, const QVariant &Data) override { return m_inner->DataRequest(Provider, Data); }
    QList<qint64> ExecuteBatch(const QString &Provider, const QList<TBatchStatement> &Statements) override
    {
        if (beforeExecute && std::any_of(Statements.begin(), Statements.end(), [&](const TBatchStatement &s) {
                return s.Sql.startsWith(executePrefix, Qt::CaseInsensitive);
            }))
            std::exchange(beforeExecute, nullptr)();
        return m_inner->ExecuteBatch(Provider, Statements);
    }

private:
    std::shared_ptr<IRemoteServer> m_inner;
};

// A document of today (the workstation's date) at `time`; `done` as the server stores True (-1).
inline void addDocument(ShopFixture &shop, int idsl, int idprsn, const QVariant &idkind, int idpokup, bool done,
                        const QVariant &time = QDateTime(QDate(1899, 12, 30), QTime(14, 5, 9)))
{
    shop.exec(QStringLiteral("INSERT INTO Sales(idsl, idprsn, idpokup, saledata, saletime, idkind, done) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {idsl, idprsn, idpokup, QDate::currentDate().startOfDay(), time, idkind, done ? -1 : 0});
}

// A journal row of a document; an invalid amount or price is stored as Null.
inline void addRow(ShopFixture &shop, int idoper, int idsl, int idgoods, const QVariant &amount, const QVariant &price)
{
    shop.exec(QStringLiteral("INSERT INTO Journal(idoper, idsl, idgoods, amount, price) VALUES (?, ?, ?, ?, ?)"),
              {idoper, idsl, idgoods, amount, price});
}

// The small shop with what `seed` adds, and the data object opened over it, seller "Анна" (1) chosen.
class OpenShop
{
public:
    bool open(const std::function<void(ShopFixture &)> &seed)
    {
        close();
        m_shop = std::make_unique<ShopFixture>();
        if (!m_shop->start())
            return false;
        m_shop->seedSmallShop();
        seed(*m_shop);
        m_data = OpenDataObject(0);
        if (!m_data)
            return false;
        shop = m_shop.get();
        data = m_data.get();
        sales = data->DataSetByName(QStringLiteral("cdstSales"));
        details = data->DataSetByName(QStringLiteral("cdstDetails"));
        return true;
    }
    void close()
    {
        shop = nullptr;
        data = nullptr;
        sales = details = nullptr;
        m_data.reset();
        m_shop.reset();
    }

    ShopFixture *shop = nullptr;
    TMidasData *data = nullptr;
    TClientDataSet *sales = nullptr;
    TClientDataSet *details = nullptr;

private:
    std::unique_ptr<ShopFixture> m_shop;
    std::shared_ptr<TMidasData> m_data;
};

}
