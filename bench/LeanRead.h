#pragma once
// The lean baseline of the benchmarks that read rows: a prepared statement stepped directly on
// SQLite, each column read with sqlite3_column_* into plain column storage, no QVariant. It does
// the work a client data set does with the rows (an 8-byte cell and a null flag per value, texts
// decoded to UTF-16 into one pool per column), the fastest direct way.

#include <sqlite3.h>

#include <QByteArray>
#include <QStringDecoder>

#include <bit>
#include <cstdint>
#include <vector>

namespace bench {

struct LeanColumn
{
    std::vector<quint64> cells; // integer, double bits, or text offset:length in the pool
    std::vector<quint8> nulls;
    std::vector<char16_t> pool;
};

struct LeanRows
{
    std::vector<LeanColumn> columns;
    size_t rows = 0;
    // Raw bytes of the values by their declared type: integer 4, float and date 8, Boolean 1,
    // text 2 per UTF-16 unit.
    size_t rawBytes = 0;
};

// Steps `stmt` (prepared and bound by the caller) to its end, then resets it for the next run.
// False when SQLite reports an error.
inline bool readLean(sqlite3_stmt *stmt, LeanRows &out)
{
    static thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const int width = sqlite3_column_count(stmt);
    out.columns.assign(size_t(width), LeanColumn());
    out.rows = 0;
    out.rawBytes = 0;
    enum Declared { Other, DateTime, Boolean };
    std::vector<Declared> declared;
    for (int c = 0; c < width; ++c) {
        const QByteArray type = QByteArray(sqlite3_column_decltype(stmt, c)).toUpper();
        declared.push_back(type.startsWith("DATETIME") ? DateTime : type.startsWith("BOOLEAN") ? Boolean : Other);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < width; ++c) {
            LeanColumn &column = out.columns[size_t(c)];
            quint64 cell = 0;
            quint8 null = 0;
            size_t raw = 0;
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                cell = quint64(sqlite3_column_int64(stmt, c));
                raw = 4;
                break;
            case SQLITE_FLOAT:
                cell = std::bit_cast<quint64>(sqlite3_column_double(stmt, c));
                raw = 8;
                break;
            case SQLITE_NULL:
                null = 1;
                break;
            default: {
                const char *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                const int bytes = sqlite3_column_bytes(stmt, c);
                const size_t offset = column.pool.size();
                column.pool.resize(offset + size_t(bytes)); // never fewer bytes than UTF-16 units
                QChar *begin = reinterpret_cast<QChar *>(column.pool.data() + offset);
                const qsizetype units = decoder.appendToBuffer(begin, QByteArrayView(utf8, bytes)) - begin;
                column.pool.resize(offset + size_t(units));
                cell = (quint64(offset) << 32) | quint64(units);
                raw = size_t(units) * 2;
            }
            }
            if (declared[size_t(c)] != Other)
                raw = declared[size_t(c)] == DateTime ? 8 : 1;
            column.cells.push_back(cell);
            column.nulls.push_back(null);
            out.rawBytes += raw;
        }
        ++out.rows;
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

}
