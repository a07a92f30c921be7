/*
 * Holds a data set's rows column by column. Each column keeps one 64-bit cell per row and a null
 * flag per row; a text column also keeps a pool of UTF-16 units, and each cell points into it with
 * the offset in its high 32 bits and the length in its low 32. The arrays sit in shared data, so
 * copies share them until a write goes through w(), which detaches. A load calls Reset, then for
 * each part GrowRows, writes the cells, then EndRows, and finally Trim. Comparisons, search keys
 * and equality read the cells directly rather than building variants.
 */
#include "RowStore.h"

#include <QDateTime>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr qint64 MSecsPerDay = 86400000;

} // namespace

RowStore::RowStore() : m_data(new Data) {}
RowStore::~RowStore() = default;
RowStore::RowStore(const RowStore &other) = default;
RowStore::RowStore(RowStore &&other) noexcept = default;
RowStore &RowStore::operator=(const RowStore &other) = default;
RowStore &RowStore::operator=(RowStore &&other) noexcept = default;

const RowStore::Data &RowStore::empty()
{
    static const Data none;
    return none;
}

// Every write passes here first: a store without data gets a fresh one, and a store sharing its
// arrays with a copy takes its own, so the copy keeps the old values.
RowStore::Data &RowStore::w()
{
    if (!m_data)
        m_data = new Data;
    else
        m_data.detach(); // copies the arrays only while another store shares them
    return *m_data;
}

void RowStore::Reset(const std::vector<TFieldType> &columnTypes)
{
    // The columns keep their room, so a set opened again fills memory it already has instead of
    // fresh pages (Trim gives back room far beyond what the new rows need). Shared arrays are
    // left to the other store, not copied to be emptied.
    if (!m_data || m_data->ref.loadRelaxed() != 1)
        m_data = new Data;
    Data &d = *m_data;
    d.columns.resize(columnTypes.size());
    for (size_t i = 0; i < columnTypes.size(); ++i)
        d.columns[i].type = columnTypes[i];
    // Clear empties the arrays but keeps their capacity, since this store is now their only owner.
    Clear();
}

void RowStore::Clear()
{
    // Shared arrays belong to another store as well: instead of clearing them, a new empty Data is
    // made with the same column types.
    if (!m_data || m_data->ref.loadRelaxed() != 1) {
        std::vector<TFieldType> types;
        for (const Column &c : r().columns)
            types.push_back(c.type);
        m_data = new Data;
        m_data->columns.resize(types.size());
        for (size_t i = 0; i < types.size(); ++i)
            m_data->columns[i].type = types[i];
        return;
    }
    Data &d = *m_data;
    for (Column &c : d.columns) {
        c.cells.clear();
        c.nulls.clear();
        c.pool.clear();
    }
    d.alive.clear();
    d.rows = 0;
}

namespace {
// Rows that arrive in parts grow their arrays by doubling; what is left over goes back once they
// are in, and so does the room of larger earlier rows.
template <class Vector>
void trimRoom(Vector &v)
{
    // Gives back room only when it is well beyond the size: with 80000 values, up to 94096 places
    // (an eighth more plus 4096) are kept before the array is shrunk.
    if (v.capacity() > v.size() + v.size() / 8 + 4096)
        v.shrink_to_fit();
}
}

void RowStore::Trim()
{
    Data &d = w();
    trimRoom(d.alive);
    for (Column &c : d.columns) {
        trimRoom(c.cells);
        trimRoom(c.nulls);
        trimRoom(c.pool);
    }
}

// Appends one alive row with every column Null and 0 in each cell, and returns the row's index.
quint32 RowStore::AddRow()
{
    Data &d = w();
    for (Column &c : d.columns) {
        c.cells.push_back(0);
        c.nulls.push_back(1);
    }
    d.alive.push_back(1);
    return d.rows++;
}

void RowStore::GrowRows(size_t count)
{
    // Only the cells and null flags grow, and their new values are left unset: the caller writes
    // every one, then EndRows counts the rows and marks them alive.
    for (Column &c : w().columns) {
        c.cells.resize(c.cells.size() + count);
        c.nulls.resize(c.nulls.size() + count);
    }
}

void RowStore::EndRows(quint32 count)
{
    // Must follow GrowRows with the same count: `rows` counts only rows whose cells have been
    // written.
    Data &d = w();
    d.alive.resize(d.alive.size() + count, 1);
    d.rows += count;
}

QString RowStore::text(const Column &c, quint32 row) const
{
    const quint64 cell = c.cells[row];
    return QString(chars(c, cell), static_cast<qsizetype>(cell & 0xffffffffu));
}

QVariant RowStore::Value(quint32 row, int column) const
{
    const Column &c = r().columns[column];
    if (c.nulls[row])
        return QVariant();
    const quint64 cell = c.cells[row];
    switch (c.type) {
    // An integer cell holds the value sign-extended to 64 bits; a float cell holds the double's
    // bits, so bit_cast reads it back unchanged.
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
    // When the variant already holds T, its value is read in place; otherwise QVariant's
    // conversion runs, with no success flag asked for.
    return v.typeId() == typeId ? *static_cast<const T *>(v.constData()) : (v.*convert)(nullptr);
}

void RowStore::SetValue(quint32 row, int column, const QVariant &canonical)
{
    Column &c = w().columns[column];
    // An invalid variant means Null. The cell is set to 0 because SameRows compares non-text cells
    // bit for bit, including those of Null rows.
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
    Column &c = w().columns[column];
    // A Null row has no text of its own to reuse, so it counts as length 0 at offset 0.
    const quint64 old = c.nulls[row] ? 0 : c.cells[row];
    quint64 offset = old >> 32;
    // A text no longer than the one it replaces reuses its place in the pool.
    if (static_cast<quint64>(s.size()) > (old & 0xffffffffu)) {
        offset = c.pool.size();
        const auto *units = reinterpret_cast<const char16_t *>(s.constData());
        c.pool.append(units, static_cast<size_t>(s.size()));
    } else {
        std::copy_n(reinterpret_cast<const char16_t *>(s.constData()), s.size(), c.pool.begin() + static_cast<qsizetype>(offset));
    }
    c.cells[row] = (offset << 32) | static_cast<quint64>(s.size());
    c.nulls[row] = 0;
}

int RowStore::Compare(quint32 a, quint32 b, int column, bool caseInsensitive) const
{
    const Column &c = r().columns[column];
    const bool na = c.nulls[a], nb = c.nulls[b];
    // Null sorts before any value and equals only Null.
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const quint64 x = c.cells[a], y = c.cells[b];
    switch (c.type) {
    // Date-times are stored as signed millisecond stamps, so they order like integers.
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
    const Column &c = r().columns[column];
    const bool na = c.nulls[row], nb = !canonical.isValid();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const quint64 x = c.cells[row];
    switch (c.type) {
    case ftInteger: case ftFloat: {
        // Integers are compared as doubles, so a column value of 3 equals a canonical 3.0.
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
    // Since -0 == 0 holds, this turns -0 into +0, so both give the same bits.
    if (value == 0)
        value = 0; // -0 and 0 are the same key
    return std::bit_cast<quint64>(value);
}
} // namespace

quint64 RowStore::NumberKey(quint32 row, int column) const
{
    const Column &c = r().columns[column];
    const quint64 x = c.cells[row];
    switch (c.type) {
    case ftFloat: return numberBits(std::bit_cast<double>(x));
    case ftBoolean: return numberBits(x ? 1 : 0);
    // Integer and date-time cells go through double, so an integer 3 and a float 3.0 give the same
    // key.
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
    // Writes 'n', then the 64 bits as four 16-bit units, lowest first.
    const quint64 bits = numberBits(value);
    key += QLatin1Char('n');
    for (int shift = 0; shift < 64; shift += 16)
        key += QChar(static_cast<char16_t>(bits >> shift));
}

void RowStore::appendTextKey(QString &key, const QChar *text, qsizetype length, bool caseInsensitive)
{
    key += QLatin1Char('s');
    // The length goes before the text, low 16 bits then high, so the keys of several columns
    // cannot run into one another.
    key += QChar(static_cast<char16_t>(length & 0xffff));
    key += QChar(static_cast<char16_t>(length >> 16));
    if (caseInsensitive)
        collation::foldInto(key, text, length);
    else
        key.append(text, length);
}

void RowStore::AppendKey(QString &key, quint32 row, int column, bool caseInsensitive) const
{
    const Column &c = r().columns[column];
    if (c.nulls[row]) {
        // '0' marks Null and differs from the first letter of every other key ('n', 's', 'T',
        // 'F').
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
    // Keys a canonical value the way the row form keys a cell of that type, so a value searched
    // for matches the row holding it. Any numeric type falls to the default and goes through
    // double.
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
    Column &c = w().columns[column];
    // The text is appended without looking for a place to reuse; the returned cell gives its
    // offset and length.
    const quint64 offset = c.pool.size();
    const auto *units = reinterpret_cast<const char16_t *>(text);
    c.pool.append(units, static_cast<size_t>(length));
    return (offset << 32) | static_cast<quint64>(length);
}

quint64 RowStore::AppendUtf8(int column, const char *utf8, qsizetype length)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes units: decode into that much room, then trim.
    static thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Column &c = w().columns[column];
    const size_t offset = c.pool.size();
    // Example: "é" in two UTF-8 bytes reserves two units and decodes to one, so the pool is cut
    // back by one.
    c.pool.resize(offset + static_cast<size_t>(length));
    QChar *begin = reinterpret_cast<QChar *>(c.pool.data() + offset);
    const QChar *end = decoder.appendToBuffer(begin, QByteArrayView(utf8, length));
    const qsizetype units = end - begin;
    c.pool.resize(offset + static_cast<size_t>(units));
    return (static_cast<quint64>(offset) << 32) | static_cast<quint64>(units);
}

quint64 RowStore::TextLetters(quint32 row, int column, quint32 &position, bool &exact) const
{
    const Column &c = r().columns[column];
    // Null has no letters: 0 is returned and `position` is left as it was.
    if (c.nulls[row])
        return 0;
    const quint64 cell = c.cells[row];
    qsizetype at = position;
    const quint64 letters = collation::firstLevelChunk(chars(c, cell), static_cast<qsizetype>(cell & 0xffffffffu), at, exact);
    position = static_cast<quint32>(at);
    return letters;
}

SearchKey RowStore::RowKey(quint32 row, const std::vector<int> &columns, bool caseInsensitive) const
{
    // A single non-null number column needs no text: its key is the double's bits alone, with an
    // empty text.
    if (columns.size() == 1 && IsNumberType(ColumnType(columns.front())) && !IsNull(row, columns.front()))
        return SearchKey{NumberKey(row, columns.front()), QString()};
    SearchKey key;
    key.text.reserve(24);
    for (int column : columns)
        AppendKey(key.text, row, column, caseInsensitive);
    return key;
}

bool RowStore::SameRows(const RowStore &other) const
{
    const Data &a = r(), &b = other.r();
    // Stores sharing one Data hold the same rows.
    if (&a == &b)
        return true;
    // Only the first `rows` entries are compared, since the arrays may hold room beyond them.
    if (a.rows != b.rows || a.columns.size() != b.columns.size()
        || !std::equal(a.alive.begin(), a.alive.begin() + a.rows, b.alive.begin()))
        return false;
    for (size_t i = 0; i < a.columns.size(); ++i) {
        const Column &x = a.columns[i], &y = b.columns[i];
        if (x.type != y.type || !std::equal(x.nulls.begin(), x.nulls.begin() + a.rows, y.nulls.begin()))
            return false;
        if (x.type != ftString && x.type != ftWideString) {
            // A Null cell holds 0 (see SetValue and the loader).
            if (!std::equal(x.cells.begin(), x.cells.begin() + a.rows, y.cells.begin()))
                return false;
            continue;
        }
        // Texts are compared by content, not by cell: two pools may hold the same text at
        // different offsets, or hold leftover units of replaced texts.
        for (quint32 row = 0; row < a.rows; ++row) {
            const quint64 p = x.cells[row], q = y.cells[row];
            const qsizetype length = static_cast<qsizetype>(p & 0xffffffffu);
            if (!x.nulls[row] && (length != static_cast<qsizetype>(q & 0xffffffffu)
                                  || std::memcmp(chars(x, p), chars(y, q), static_cast<size_t>(length) * sizeof(QChar)) != 0))
                return false;
        }
    }
    return true;
}

size_t RowStore::MemoryBytes() const
{
    const Data &d = r();
    // Counts the room held, not the room used: one byte per alive flag and per null flag, eight
    // per cell, two per pool unit.
    size_t bytes = d.alive.capacity();
    for (const Column &c : d.columns)
        bytes += c.cells.capacity() * sizeof(quint64) + c.nulls.capacity() + c.pool.capacity() * sizeof(char16_t);
    return bytes;
}

size_t RowStore::RawBytes() const
{
    const Data &d = r();
    size_t bytes = 0;
    for (const Column &c : d.columns) {
        // Sizes the values as they would take plainly: 4 bytes for an integer, 1 for a boolean, 8
        // for a float or date-time, and 2 per UTF-16 unit of text. Rows that are not alive, and
        // Null cells, count nothing.
        const size_t fixed = c.type == ftInteger ? 4 : (c.type == ftBoolean ? 1 : 8);
        for (quint32 row = 0; row < d.rows; ++row) {
            if (!d.alive[row] || c.nulls[row])
                continue;
            bytes += c.type == ftString || c.type == ftWideString ? 2 * (c.cells[row] & 0xffffffffu) : fixed;
        }
    }
    return bytes;
}

// Local wall-clock time as milliseconds from the start of the Julian day count: no time zone
// enters, so a stored value reads back exactly as it was written.
qint64 RowStore::DateTimeStamp(const QDateTime &value)
{
    // Example: day 2 at 00:00:01.500 gives 2 * 86400000 + 1500 = 172801500.
    return value.date().toJulianDay() * MSecsPerDay + value.time().msecsSinceStartOfDay();
}

QDateTime RowStore::DateTimeFromStamp(qint64 stamp)
{
    // Reverses the stamp: 172801500 / 86400000 gives day 2, and the remainder of 1500 gives the
    // time 00:00:01.500.
    return QDateTime(QDate::fromJulianDay(stamp / MSecsPerDay),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(stamp % MSecsPerDay)));
}
