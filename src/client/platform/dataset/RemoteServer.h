#pragma once
// What a client data set needs of the application server: open a query, execute a statement, apply
// a change log and make a data request, each through a named provider. The socket connection
// implements it against dalsrv; tests may use an implementation kept in memory.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Column kinds that travel between the server and the client data sets.
enum class TRemoteFieldType { Integer, Float, String, Boolean, DateTime };

struct TRemoteField
{
    QString Name;
    TRemoteFieldType Type = TRemoteFieldType::String;
    int Size = 0; // characters for strings, 0 otherwise
    bool Key = false; // part of the provider's key: a refresh finds the current record again by it
};

struct TRemoteResult
{
    QList<TRemoteField> Fields;
    QList<QVariantList> Rows; // one value per field, Null as an invalid QVariant
};

// One record of a change log: Old holds the values as read (modify, delete), New the values written
// (insert: every field the record carries; modify: the changed fields).
struct TDeltaRecord
{
    enum Kind { Insert, Modify, Delete };
    Kind kind = Insert;
    QVariantMap Old;
    QVariantMap New;
};

struct TApplyResult
{
    int ErrorCount = 0;
    QStringList Messages;
    QList<int> FailedRecords; // indexes into the delta of the records that were not applied
};

class IRemoteServer
{
public:
    virtual ~IRemoteServer() = default;
    // Each raises an Exception (or a subclass) with the server's message on failure.
    virtual TRemoteResult Open(const QString &Provider, const QString &Sql, const QVariantList &Params) = 0;
    virtual int Execute(const QString &Provider, const QString &Sql, const QVariantList &Params) = 0;
    virtual TApplyResult ApplyUpdates(const QString &Provider, const QList<TDeltaRecord> &Delta,
                                      int MaxErrors) = 0;
    virtual QVariant DataRequest(const QVariant &Data) = 0;
};
