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

#include <memory>
#include <optional>
#include <vector>

// Column kinds that travel between the server and the client data sets.
enum class TRemoteFieldType { Integer, Float, String, Boolean, DateTime };

struct TRemoteField
{
    QString Name;
    TRemoteFieldType Type = TRemoteFieldType::String;
    int Size = 0; // characters for strings, 0 otherwise
    bool Key = false; // part of the provider's key: a refresh finds the current record again by it
};

// The rows of a result read value by value, in row order, straight from where a connection holds
// them: a large result then needs no variant per value on its way into a data set. The rows come in
// parts (a connection hands each on as it arrives); a reader is used up once read.
class TRowReader
{
public:
    enum Kind { Null, Integer, Float, Boolean, Text, Other, Chars };
    struct Value
    {
        Kind kind = Null;
        qint64 integer = 0;
        double real = 0;
        bool boolean = false;
        const char *utf8 = nullptr; // Text: UTF-8, valid until the next row is begun
        const QChar *chars = nullptr; // Chars: UTF-16, valid until the next row is begun
        qsizetype length = 0;       // of the text in either form
        QVariant other;             // any other value, held here...
        const QVariant *otherRef = nullptr; // ...or where the reader keeps it (valid as Chars)
        const QVariant &OtherValue() const { return otherRef ? *otherRef : other; }

        QVariant ToVariant() const
        {
            switch (kind) {
            case Null: return QVariant();
            case Integer: return QVariant(integer);
            case Float: return QVariant(real);
            case Boolean: return QVariant(boolean);
            case Text: return QVariant(QString::fromUtf8(utf8, length));
            case Chars: return QVariant(QString(chars, length));
            case Other: break;
            }
            return OtherValue();
        }
    };
    virtual ~TRowReader() = default;
    // Makes the next part of the rows ready, waiting for it where it has yet to arrive, and gives
    // its number of rows; 0 once every row has been read. Raises Exception when the rows cannot be
    // had (a broken connection, a server's error in place of a part).
    virtual qsizetype NextPart() = 0;
    // Reads the next row of the part, checking it holds `width` values, into values[0..width).
    // Raises Exception on bad data.
    virtual void ReadRow(int width, Value *values) = 0;
};

struct TRemoteResult
{
    QList<TRemoteField> Fields;
    QList<QVariantList> Rows; // one value per field, Null as an invalid QVariant
    std::shared_ptr<TRowReader> Reader; // when set, the rows are read from it instead of Rows

    // The rows as variants; reads them from Reader when it is set, which that uses up.
    QList<QVariantList> TakeRows()
    {
        if (Reader) {
            const int width = static_cast<int>(Fields.size());
            std::vector<TRowReader::Value> values(static_cast<size_t>(width));
            for (qsizetype count = Reader->NextPart(); count > 0; count = Reader->NextPart()) {
                Rows.reserve(Rows.size() + count);
                for (qsizetype r = 0; r < count; ++r) {
                    Reader->ReadRow(width, values.data());
                    QVariantList row;
                    row.reserve(width);
                    for (const TRowReader::Value &value : values)
                        row.append(value.ToVariant());
                    Rows.append(std::move(row));
                }
            }
            Reader.reset();
        }
        return Rows;
    }
};

// One record of a change log: Old holds the values as read (modify, delete), New the values written
// (insert: every field the record carries; modify: the changed fields).
struct TDeltaRecord
{
    enum Kind { Insert, Modify, Delete };
    Kind kind = Insert;
    QVariantMap Old;
    QVariantMap New;
    friend bool operator==(const TDeltaRecord &, const TDeltaRecord &) = default;
};

struct TApplyResult
{
    int ErrorCount = 0;
    QStringList Messages;
    QList<int> FailedRecords; // indexes into the delta of the records that were not applied
    // Per record of the delta: the key the server gave a record it inserted, Null for any other.
    // Empty when the server names no keys.
    QVariantList InsertedKeys;
};

// A statement of a batch: its text, its parameters by position, and, when given, the number of rows
// it must change (or, a select, return) for the batch to be kept.
struct TBatchStatement
{
    QString Sql;
    QVariantList Params;
    std::optional<qint64> ExpectedRows;
};

class IRemoteServer
{
public:
    virtual ~IRemoteServer() = default;
    // Each raises an Exception (or a subclass) with the server's message on failure.
    virtual TRemoteResult Open(const QString &Provider, const QString &Sql, const QVariantList &Params) = 0;
    virtual int Execute(const QString &Provider, const QString &Sql, const QVariantList &Params) = 0;
    // Token names the apply: sent again under the same token, an apply the server kept is not
    // applied twice, and the answer is the one it gave then. Empty: none.
    virtual TApplyResult ApplyUpdates(const QString &Provider, const QList<TDeltaRecord> &Delta, int MaxErrors,
                                      const QString &Token) = 0;
    // The connection check; a server without the provider refuses it.
    virtual QVariant DataRequest(const QString &Provider, const QVariant &Data) = 0;
    // Runs the statements in order as one step: every one of them is kept or none is. Gives the
    // rows each changed (a select: returned). A statement that came to another number of rows than
    // it expects raises EServerConflict (the server's rows were changed meanwhile).
    virtual QList<qint64> ExecuteBatch(const QString &Provider, const QList<TBatchStatement> &Statements) = 0;
};
