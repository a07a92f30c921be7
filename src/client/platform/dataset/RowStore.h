#pragma once
// Rows of a client data set kept column by column in contiguous arrays: 8 bytes and a null flag
// per cell, text in one character pool per column. Rows are numbered from 0 in the order they
// were added and are never moved; a deleted row is only marked, so the change log and the index
// can refer to rows by number. Values enter and leave as the canonical QVariant of the field type.
// A copy shares the arrays until one side changes them (it then gets its own), so a lookup cache
// keeps the rows it was made from without copying them while the set that owns them goes on.

#include "collation/Collation.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/PodArray.h"

#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QSharedData>
#include <QString>
#include <QtGlobal>
#include <QVariant>

#include <bit>
#include <cstdint>
#include <vector>

// Order of texts: the shop's one collation, shared with the server; unless caseInsensitive, lower
// case before upper case among texts that are otherwise equal.
inline int CompareText(const QChar *a, qsizetype aLength, const QChar *b, qsizetype bLength, bool caseInsensitive)
{
    return collation::compare(a, aLength, b, bLength,
                              caseInsensitive ? collation::Strength::IgnoreCase : collation::Strength::Case);
}
inline int CompareText(const QString &a, const QString &b, bool caseInsensitive)
{
    return CompareText(a.constData(), a.size(), b.constData(), b.size(), caseInsensitive);
}

// A search key over field values: the value itself for one field of numbers, dates or Booleans
// (no text to build), else an encoded text (see RowStore::AppendKey).
struct SearchKey
{
    quint64 number = 0;
    QString text;
    bool operator==(const SearchKey &) const = default;
};
inline size_t qHash(const SearchKey &key, size_t seed = 0)
{
    return key.text.isNull() ? qHash(key.number, seed) : qHash(key.text, seed);
}

class RowStore
{
public:
    RowStore();
    ~RowStore();
    RowStore(const RowStore &other);
    RowStore(RowStore &&other) noexcept;
    RowStore &operator=(const RowStore &other);
    RowStore &operator=(RowStore &&other) noexcept;

    void Reset(const std::vector<TFieldType> &columnTypes);
    void Clear(); // no rows; the columns and (unless shared) their room stay
    void Trim();  // gives back room well beyond need, left from larger rows or grown ahead of them

    quint32 RowCount() const { return r().rows; } // including deleted rows
    quint32 AddRow();                            // every cell Null
    bool Alive(quint32 row) const { return r().alive[row] != 0; }
    void SetAlive(quint32 row, bool alive) { w().alive[row] = alive ? 1 : 0; }

    bool IsNull(quint32 row, int column) const { return r().columns[column].nulls[row] != 0; }
    TFieldType ColumnType(int column) const { return r().columns[column].type; }
    QVariant Value(quint32 row, int column) const;
    void SetValue(quint32 row, int column, const QVariant &canonical);

    // Bulk loading in place: GrowRows adds `count` rows, not yet counted, whose cells and null flags
    // hold nothing yet; every one is then written through Cells and Nulls (a text's cell made by
    // AppendChars or AppendUtf8), or, for a value that needs converting, by a null cell and
    // SetValue. EndRows then counts them.
    void GrowRows(size_t count);
    quint64 *Cells(int column) { return w().columns[column].cells.data(); }
    quint8 *Nulls(int column) { return w().columns[column].nulls.data(); }
    static quint64 IntegerCell(qint64 value) { return static_cast<quint64>(value); }
    static quint64 FloatCell(double value) { return std::bit_cast<quint64>(value); }
    static quint64 DateTimeCell(const QDateTime &value) { return static_cast<quint64>(DateTimeStamp(value)); }
    quint64 AppendChars(int column, const QChar *text, qsizetype length);
    quint64 AppendUtf8(int column, const char *utf8, qsizetype length); // decoded straight into the pool
    void EndRows(quint32 count);

    // Null first; numbers, dates and Booleans by value; texts by CompareText.
    int Compare(quint32 a, quint32 b, int column, bool caseInsensitive) const;
    int CompareValue(quint32 row, int column, const QVariant &canonical, bool caseInsensitive) const;

    // Appends a hashable form of the cell to `key`; equal cells give equal keys (integers and
    // floats that are equal too; texts without regard to case when asked).
    void AppendKey(QString &key, quint32 row, int column, bool caseInsensitive) const;
    static void AppendKey(QString &key, const QVariant &canonical, bool caseInsensitive);
    // The number key of a cell or a canonical value of a numeric, date or Boolean type; equal
    // values give equal keys, as AppendKey does.
    static bool IsNumberType(TFieldType type) { return type != ftString && type != ftWideString; }
    quint64 NumberKey(quint32 row, int column) const;
    static quint64 NumberKey(const QVariant &canonical);

    // The next letters of a text cell from `position` on (see collation::firstLevelChunk; Null
    // reads as an ended text); `position` moves past them.
    quint64 TextLetters(quint32 row, int column, quint32 &position, bool &exact) const;
    // Asks the processor for a cell, or for a text cell's characters from `position` on, ahead of
    // reading them.
    void PrefetchCell(quint32 row, int column) const { __builtin_prefetch(r().columns[column].cells.data() + row); }
    void PrefetchText(quint32 row, int column, quint32 position) const
    {
        const Column &c = r().columns[column];
        __builtin_prefetch(chars(c, c.cells[row]) + position);
    }

    // The search key of a row over the given columns, as TClientDataSet::rowKey makes it.
    SearchKey RowKey(quint32 row, const std::vector<int> &columns, bool caseInsensitive) const;

    size_t MemoryBytes() const; // bytes held by the arrays
    // Whether the two hold the same rows: the same columns, rows, values and deleted rows.
    bool SameRows(const RowStore &other) const;
    // Whether the two hold the same arrays (a copy that neither side has changed).
    bool SharesRowsWith(const RowStore &other) const { return m_data == other.m_data; }
    // The bytes of the live rows' values as plain data: integer 4, float and date 8, Boolean 1, text
    // 2 per character, Null nothing.
    size_t RawBytes() const;

    static qint64 DateTimeStamp(const QDateTime &value);
    static QDateTime DateTimeFromStamp(qint64 stamp);

private:
    struct Column
    {
        TFieldType type = ftString;
        PodArray<quint64> cells; // integer, double bits, Boolean, date stamp, or text offset:length
        PodArray<quint8> nulls;
        PodArray<char16_t> pool; // texts of the column, one after the other
    };
    struct Data : QSharedData
    {
        std::vector<Column> columns;
        PodArray<quint8> alive;
        quint32 rows = 0;
    };
    // The arrays to read, and to write (first made this store's own when shared). A store moved
    // from holds none and reads as empty.
    const Data &r() const { return m_data ? *m_data : empty(); }
    Data &w();
    static const Data &empty();

    QString text(const Column &c, quint32 row) const;
    void setText(quint32 row, int column, const QString &text);
    static const QChar *chars(const Column &c, quint64 cell) { return reinterpret_cast<const QChar *>(c.pool.data() + (cell >> 32)); }
    static void appendNumberKey(QString &key, double value);
    static void appendTextKey(QString &key, const QChar *text, qsizetype length, bool caseInsensitive);

    QExplicitlySharedDataPointer<Data> m_data;
};
