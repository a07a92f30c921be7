#pragma once
// CBOR for the rows of large results, written and read directly on bytes. The open reply of a big
// catalogue holds hundreds of thousands of values; going through Qt's CBOR stream classes costs
// more than running the query, so this unit handles just the item kinds our values use and hands
// everything else to Qt.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QVariant>
#include <QVariantList>

namespace protocol::cbor {

// Appends one value with the rules of toCbor().
void appendValue(QByteArray &out, const QVariant &value);
// Appends an array of rows, each an array of values.
void appendRows(QByteArray &out, const QList<QVariantList> &rows);
// Appends the head of a map, array or text item of the given length.
void appendMapHead(QByteArray &out, quint64 size);
void appendArrayHead(QByteArray &out, quint64 size);
void appendText(QByteArray &out, const QString &text);

// Writes rows cell by cell as they are read from a database, with no variants in between: each
// row an array of `columns` values, with the rules of appendValue. The array around them is the
// caller's (its length is known only at the end).
class RowWriter
{
public:
    void setColumns(int columns) { m_columns = columns; } // before the first row

    void beginRow();
    void null();
    void integer(qint64 value);
    void real(double value);
    void boolean(bool value);
    void text(const char *utf8, qsizetype size); // invalid UTF-8 is mended as QString would mend it
    void dateTime(const QDateTime &value);

    qsizetype rowCount() const { return m_rows; }
    const QByteArray &bytes() const { return m_out; }

private:
    QByteArray m_out;
    int m_columns = 0;
    qsizetype m_rows = 0;
};

// Reads items from a byte array. Throws ProtocolError on malformed or unsupported input.
class Reader
{
public:
    Reader(const QByteArray &data, qsizetype pos = 0) : m_data(data), m_pos(pos) {}

    qsizetype pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }

    // The length of the map that starts here, or -1 when its length is not given (ended by a break).
    qint64 mapHead();
    qint64 arrayHead(); // likewise for an array
    bool atBreak() const;
    void skipBreak();
    QString text();
    QVariant value();
    QList<QVariantList> rows();
    void skip(int depth = 0); // one complete item of any kind

private:
    struct Head
    {
        int major;
        int info;      // the low five bits of the initial byte
        quint64 value; // the argument; for info 31 (indefinite) 0
    };
    Head head();
    uchar byte();
    const char *take(quint64 n);

    const QByteArray &m_data;
    qsizetype m_pos;
};

}
