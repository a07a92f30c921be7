#pragma once
// An application server kept in memory for the data-set tests, like a local provider: each
// provider is one table; apply writes the delta into it (a key Null on insert gets the next id, and
// the reply names the keys of inserted records unless namesKeys is off),
// records named in failKeys fail, and past MaxErrors the whole apply is rolled back. An apply kept
// under a token is kept once: sent again under it, it has the outcome it had. The next apply's
// request or answer can be lost on the way (`lose`). Every call is recorded.

#include "platform/dataset/RemoteServer.h"
#include "platform/Exception.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

class MemoryServer : public IRemoteServer
{
public:
    struct Table
    {
        QList<TRemoteField> fields;
        QList<QVariantList> rows;
        QString key;       // the key field
        int nextKey = 1000; // given to inserted rows without a key
    };
    struct Call
    {
        QString op, provider, sql;
        QVariantList params;
    };

    QHash<QString, Table> tables;
    QList<Call> calls;
    QList<QList<TDeltaRecord>> deltas;
    QSet<int> failKeys;   // key values whose records fail to apply
    bool failAll = false; // every call raises
    bool namesKeys = true; // an apply reply names the keys of inserted records, as dalsrv's does
    int executeResult = 1;
    enum class Lost { Nothing, TheRequest, TheAnswer };
    Lost lose = Lost::Nothing; // of the next apply
    QHash<QString, TApplyResult> keptApplies; // by token

    Table &table(const QString &provider)
    {
        if (!tables.contains(provider))
            throw Exception(QStringLiteral("нет поставщика %1").arg(provider));
        return tables[provider];
    }

    TRemoteResult Open(const QString &Provider, const QString &Sql, const QVariantList &Params) override
    {
        calls << Call{QStringLiteral("open"), Provider, Sql, Params};
        if (failAll)
            throw Exception(QStringLiteral("сервер недоступен"));
        const Table &t = table(Provider);
        return TRemoteResult{t.fields, t.rows, nullptr};
    }

    int Execute(const QString &Provider, const QString &Sql, const QVariantList &Params) override
    {
        calls << Call{QStringLiteral("execute"), Provider, Sql, Params};
        if (failAll)
            throw Exception(QStringLiteral("сервер недоступен"));
        return executeResult;
    }

    TApplyResult ApplyUpdates(const QString &Provider, const QList<TDeltaRecord> &Delta, int MaxErrors,
                              const QString &Token) override
    {
        calls << Call{QStringLiteral("apply"), Provider, QString(), {}};
        deltas << Delta;
        if (failAll || std::exchange(lose, lose == Lost::TheRequest ? Lost::Nothing : lose) == Lost::TheRequest)
            throw Exception(QStringLiteral("сервер недоступен"));
        if (keptApplies.contains(Token))
            return keptApplies.value(Token);
        const TApplyResult result = applied(Provider, Delta, MaxErrors);
        if (!Token.isEmpty() && !(MaxErrors >= 0 && result.ErrorCount > MaxErrors))
            keptApplies.insert(Token, result);
        if (std::exchange(lose, Lost::Nothing) == Lost::TheAnswer)
            throw Exception(QStringLiteral("связь прервалась, результат запроса неизвестен"));
        return result;
    }

    TApplyResult applied(const QString &Provider, const QList<TDeltaRecord> &Delta, int MaxErrors)
    {
        Table &t = table(Provider);
        const Table before = t;
        TApplyResult result;
        for (int i = 0; i < Delta.size(); ++i) {
            const TDeltaRecord &d = Delta[i];
            const QVariant key = d.kind == TDeltaRecord::Insert ? d.New.value(t.key) : d.Old.value(t.key);
            if (key.isValid() && failKeys.contains(key.toInt())) {
                ++result.ErrorCount;
                result.Messages << QStringLiteral("запись %1 не принята").arg(key.toInt());
                result.FailedRecords << i;
                continue;
            }
            const QVariant given = apply(t, d);
            if (namesKeys) {
                result.InsertedKeys.resize(i);
                result.InsertedKeys << given;
            }
        }
        if (namesKeys)
            result.InsertedKeys.resize(Delta.size());
        if (MaxErrors >= 0 && result.ErrorCount > MaxErrors) {
            t = before;
            result.InsertedKeys.clear();
        }
        return result;
    }

    // Records each statement as an execute; a failing server fails the whole batch.
    QList<qint64> ExecuteBatch(const QString &Provider, const QList<TBatchStatement> &Statements) override
    {
        if (failAll)
            throw Exception(QStringLiteral("сервер недоступен"));
        QList<qint64> counts;
        for (const TBatchStatement &s : Statements) {
            calls << Call{QStringLiteral("execute"), Provider, s.Sql, s.Params};
            counts << executeResult;
        }
        return counts;
    }

    QVariant DataRequest(const QString &Provider, const QVariant &Data) override
    {
        calls << Call{QStringLiteral("request"), Provider, QString(), {Data}};
        if (failAll)
            throw Exception(QStringLiteral("сервер недоступен"));
        table(Provider); // a provider this server does not have refuses it
        return Data;
    }

private:
    static int column(const Table &t, const QString &name)
    {
        for (int c = 0; c < t.fields.size(); ++c)
            if (t.fields[c].Name.compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    }

    static int find(const Table &t, const QVariant &key)
    {
        const int k = column(t, t.key);
        for (int r = 0; r < t.rows.size(); ++r)
            if (t.rows[r][k] == key)
                return r;
        return -1;
    }

    // The key an insert was given; Null for a modify or delete.
    static QVariant apply(Table &t, const TDeltaRecord &d)
    {
        if (d.kind == TDeltaRecord::Insert) {
            QVariantList row(t.fields.size());
            for (auto it = d.New.begin(); it != d.New.end(); ++it)
                if (column(t, it.key()) >= 0)
                    row[column(t, it.key())] = it.value();
            if (!row[column(t, t.key)].isValid())
                row[column(t, t.key)] = t.nextKey++;
            t.rows << row;
            return row[column(t, t.key)];
        }
        const int r = find(t, d.Old.value(t.key));
        if (r < 0)
            return QVariant();
        if (d.kind == TDeltaRecord::Delete) {
            t.rows.removeAt(r);
            return QVariant();
        }
        for (auto it = d.New.begin(); it != d.New.end(); ++it)
            if (column(t, it.key()) >= 0)
                t.rows[r][column(t, it.key())] = it.value();
        return QVariant();
    }
};
