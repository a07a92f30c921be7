#include "RowStore.h"

#include <QDateTime>
#include <QStringDecoder>

#include <bit>
#include <cstring>

namespace {

constexpr qint64 MSecsPerDay = 86400000;

} // namespace

void RowStore::Reset(const std::vector<TFieldType> &columnTypes)
{
    // The columns keep their room, so a set opened again fills memory it already has instead of
    // fresh pages (Trim gives back room far beyond what the new rows need).
    m_columns.resize(columnTypes.size());
    for (size_t i = 0; i < columnTypes.size(); ++i)
        m_columns[i].type = columnTypes[i];
    Clear();
}

void RowStore::Clear()
{
    for (Column &c : m_columns) {
        c.cells.clear();
        c.nulls.clear();
        c.pool.clear();
    }
    m_alive.clear();
    m_rows = 0;
}

namespace {
// Rows that arrive in parts grow their arrays by doubling; what is left over goes back once they
// are in (a copy that costs little beside reading them), and so does the room of larger earlier rows.
template <class Vector>
void trimRoom(Vector &v)
{
    if (v.capacity() > v.size() + v.size() / 8 + 4096)
        v.shrink_to_fit();
}
}

void RowStore::Trim()
{
    trimRoom(m_alive);
    for (Column &c : m_columns) {
        trimRoom(c.cells);
        trimRoom(c.nulls);
        trimRoom(c.pool);
    }
}

quint32 RowStore::AddRow()
{
    for (Column &c : m_columns) {
        c.cells.push_back(0);
        c.nulls.push_back(1);
    }
    m_alive.push_back(1);
    return m_rows++;
}

void RowStore::GrowRows(size_t count)
{
    for (Column &c : m_columns) {
        c.cells.resize(c.cells.size() + count);
        c.nulls.resize(c.nulls.size() + count);
    }
}

void RowStore::EndRows(quint32 count)
{
    m_alive.resize(m_alive.size() + count, 1);
    m_rows += count;
}

QString RowStore::text(const Column &c, quint32 row) const
{
    const quint64 cell = c.cells[row];
    return QString(chars(c, cell), static_cast<qsizetype>(cell & 0xffffffffu));
}

QVariant RowStore::Value(quint32 row, int column) const
{
    const Column &c = m_columns[column];
    if (c.nulls[row])
        return QVariant();
    const quint64 cell = c.cells[row];
    switch (c.type) {
    case ftInteger: return static_cast<int>(static_cast<qint64>(cell));
    case ftFloat: return std::bit_cast<double>(cell);
    case ftBoolean: return cell != 0;
    case ftDateTime: return DateTimeFromStamp(static_cast<qint64>(cell));
    case ftString: case ftWideString: return text(c, row);
    }
    return QVariant();
}

// Reads a value of the type it holds without conversion when it has that type.
template <class T>
inline T held(const QVariant &v, int typeId, T (QVariant::*convert)(bool *) const)
{
    return v.typeId() == typeId ? *static_cast<const T *>(v.constData()) : (v.*convert)(nullptr);
}

void RowStore::SetValue(quint32 row, int column, const QVariant &canonical)
{
    Column &c = m_columns[column];
    if (!canonical.isValid()) {
        c.nulls[row] = 1;
        c.cells[row] = 0;
        return;
    }
    switch (c.type) {
    case ftInteger:
        c.cells[row] = static_cast<quint64>(static_cast<qint64>(held<int>(canonical, QMetaType::Int, &QVariant::toInt)));
        break;
    case ftFloat:
        c.cells[row] = std::bit_cast<quint64>(held<double>(canonical, QMetaType::Double, &QVariant::toDouble));
        break;
    case ftBoolean:
        c.cells[row] = (canonical.typeId() == QMetaType::Bool ? *static_cast<const bool *>(canonical.constData())
                                                               : canonical.toBool()) ? 1 : 0;
        break;
    case ftDateTime:
        c.cells[row] = static_cast<quint64>(DateTimeStamp(canonical.toDateTime()));
        break;
    case ftString: case ftWideString:
        if (canonical.typeId() == QMetaType::QString)
            setText(row, column, *static_cast<const QString *>(canonical.constData()));
        else
            setText(row, column, canonical.toString());
        break;
    }
    c.nulls[row] = 0;
}

void RowStore::setText(quint32 row, int column, const QString &s)
{
    Column &c = m_columns[column];
    const quint64 old = c.nulls[row] ? 0 : c.cells[row];
    quint64 offset = old >> 32;
    // A text no longer than the one it replaces reuses its place in the pool.
    if (static_cast<quint64>(s.size()) > (old & 0xffffffffu)) {
        offset = c.pool.size();
        const auto *units = reinterpret_cast<const char16_t *>(s.constData());
        c.pool.insert(c.pool.end(), units, units + s.size());
    } else {
        std::copy_n(reinterpret_cast<const char16_t *>(s.constData()), s.size(), c.pool.begin() + static_cast<qsizetype>(offset));
    }
    c.cells[row] = (offset << 32) | static_cast<quint64>(s.size());
    c.nulls[row] = 0;
}

int RowStore::Compare(quint32 a, quint32 b, int column, bool caseInsensitive) const
{
    const Column &c = m_columns[column];
    const bool na = c.nulls[a], nb = c.nulls[b];
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const quint64 x = c.cells[a], y = c.cells[b];
    switch (c.type) {
    case ftInteger: case ftDateTime: {
        const qint64 l = static_cast<qint64>(x), r = static_cast<qint64>(y);
        return l < r ? -1 : (l > r ? 1 : 0);
    }
    case ftFloat: {
        const double l = std::bit_cast<double>(x), r = std::bit_cast<double>(y);
        return l < r ? -1 : (l > r ? 1 : 0);
    }
    case ftBoolean:
        return x == y ? 0 : (x < y ? -1 : 1);
    case ftString: case ftWideString:
        return CompareText(chars(c, x), static_cast<qsizetype>(x & 0xffffffffu),
                           chars(c, y), static_cast<qsizetype>(y & 0xffffffffu), caseInsensitive);
    }
    return 0;
}

int RowStore::CompareValue(quint32 row, int column, const QVariant &canonical, bool caseInsensitive) const
{
    const Column &c = m_columns[column];
    const bool na = c.nulls[row], nb = !canonical.isValid();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const quint64 x = c.cells[row];
    switch (c.type) {
    case ftInteger: case ftFloat: {
        const double l = c.type == ftInteger ? static_cast<double>(static_cast<qint64>(x)) : std::bit_cast<double>(x);
        const double r = canonical.toDouble();
        return l < r ? -1 : (l > r ? 1 : 0);
    }
    case ftDateTime: {
        const qint64 l = static_cast<qint64>(x), r = DateTimeStamp(canonical.toDateTime());
        return l < r ? -1 : (l > r ? 1 : 0);
    }
    case ftBoolean: {
        const bool l = x != 0, r = canonical.toBool();
        return l == r ? 0 : (l ? 1 : -1);
    }
    case ftString: case ftWideString: {
        const QString r = canonical.toString();
        return CompareText(chars(c, x), static_cast<qsizetype>(x & 0xffffffffu), r.constData(),
                           r.size(), caseInsensitive);
    }
    }
    return 0;
}

namespace {
quint64 numberBits(double value)
{
    if (value == 0)
        value = 0; // -0 and 0 are the same key
    return std::bit_cast<quint64>(value);
}
} // namespace

quint64 RowStore::NumberKey(quint32 row, int column) const
{
    const Column &c = m_columns[column];
    const quint64 x = c.cells[row];
    switch (c.type) {
    case ftFloat: return numberBits(std::bit_cast<double>(x));
    case ftBoolean: return numberBits(x ? 1 : 0);
    default: return numberBits(static_cast<double>(static_cast<qint64>(x)));
    }
}

quint64 RowStore::NumberKey(const QVariant &canonical)
{
    switch (canonical.typeId()) {
    case QMetaType::Bool: return numberBits(canonical.toBool() ? 1 : 0);
    case QMetaType::QDateTime: return numberBits(static_cast<double>(DateTimeStamp(canonical.toDateTime())));
    default: return numberBits(canonical.toDouble());
    }
}

void RowStore::appendNumberKey(QString &key, double value)
{
    const quint64 bits = numberBits(value);
    key += QLatin1Char('n');
    for (int shift = 0; shift < 64; shift += 16)
        key += QChar(static_cast<char16_t>(bits >> shift));
}

void RowStore::appendTextKey(QString &key, const QChar *text, qsizetype length, bool caseInsensitive)
{
    key += QLatin1Char('s');
    key += QChar(static_cast<char16_t>(length & 0xffff));
    key += QChar(static_cast<char16_t>(length >> 16));
    if (caseInsensitive)
        collation::foldInto(key, text, length);
    else
        key.append(text, length);
}

void RowStore::AppendKey(QString &key, quint32 row, int column, bool caseInsensitive) const
{
    const Column &c = m_columns[column];
    if (c.nulls[row]) {
        key += QLatin1Char('0');
        return;
    }
    const quint64 x = c.cells[row];
    switch (c.type) {
    case ftInteger: appendNumberKey(key, static_cast<double>(static_cast<qint64>(x))); break;
    case ftFloat: appendNumberKey(key, std::bit_cast<double>(x)); break;
    case ftBoolean: key += x ? QLatin1Char('T') : QLatin1Char('F'); break;
    case ftDateTime: appendNumberKey(key, static_cast<double>(static_cast<qint64>(x))); break;
    case ftString: case ftWideString:
        appendTextKey(key, chars(c, x), static_cast<qsizetype>(x & 0xffffffffu), caseInsensitive);
        break;
    }
}

void RowStore::AppendKey(QString &key, const QVariant &canonical, bool caseInsensitive)
{
    switch (canonical.typeId()) {
    case QMetaType::UnknownType: key += QLatin1Char('0'); break;
    case QMetaType::Bool: key += canonical.toBool() ? QLatin1Char('T') : QLatin1Char('F'); break;
    case QMetaType::QDateTime:
        appendNumberKey(key, static_cast<double>(DateTimeStamp(canonical.toDateTime())));
        break;
    case QMetaType::QString: {
        const QString s = canonical.toString();
        appendTextKey(key, s.constData(), s.size(), caseInsensitive);
        break;
    }
    default: appendNumberKey(key, canonical.toDouble()); break;
    }
}

quint64 RowStore::AppendChars(int column, const QChar *text, qsizetype length)
{
    Column &c = m_columns[column];
    const quint64 offset = c.pool.size();
    const auto *units = reinterpret_cast<const char16_t *>(text);
    c.pool.insert(c.pool.end(), units, units + length);
    return (offset << 32) | static_cast<quint64>(length);
}

quint64 RowStore::AppendUtf8(int column, const char *utf8, qsizetype length)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes units: decode into that much room, then trim.
    static thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Column &c = m_columns[column];
    const size_t offset = c.pool.size();
    c.pool.resize(offset + static_cast<size_t>(length));
    QChar *begin = reinterpret_cast<QChar *>(c.pool.data() + offset);
    const QChar *end = decoder.appendToBuffer(begin, QByteArrayView(utf8, length));
    const qsizetype units = end - begin;
    c.pool.resize(offset + static_cast<size_t>(units));
    return (static_cast<quint64>(offset) << 32) | static_cast<quint64>(units);
}

size_t RowStore::MemoryBytes() const
{
    size_t bytes = m_alive.capacity();
    for (const Column &c : m_columns)
        bytes += c.cells.capacity() * sizeof(quint64) + c.nulls.capacity() + c.pool.capacity() * sizeof(char16_t);
    return bytes;
}

// Local wall-clock time as milliseconds from the start of the Julian day count: no time zone
// enters, so a stored value reads back exactly as it was written.
qint64 RowStore::DateTimeStamp(const QDateTime &value)
{
    return value.date().toJulianDay() * MSecsPerDay + value.time().msecsSinceStartOfDay();
}

QDateTime RowStore::DateTimeFromStamp(qint64 stamp)
{
    return QDateTime(QDate::fromJulianDay(stamp / MSecsPerDay),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(stamp % MSecsPerDay)));
}
