#include "RowCodec.h"

#include "Error.h"
#include "Values.h"

#include <QCborValue>
#include <QDateTime>
#include <QVarLengthArray>
#include <QStringEncoder>
#include <QtEndian>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace protocol::cbor {

namespace {

enum Major { UnsignedInt = 0, NegativeInt = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6, Simple = 7 };
constexpr int Indefinite = 31;
constexpr uchar False = 0xf4, True = 0xf5, Null = 0xf6, Float64 = 0xfb, Break = 0xff;

// Writes the head of an item into b (at most 9 bytes); returns its length.
int writeHead(char *b, int major, quint64 value)
{
    const char m = char(major << 5);
    if (value < 24) {
        b[0] = char(m | char(value));
        return 1;
    }
    if (value <= 0xff) {
        b[0] = char(m | 24);
        b[1] = char(value);
        return 2;
    }
    if (value <= 0xffff) {
        b[0] = char(m | 25);
        qToBigEndian<quint16>(quint16(value), b + 1);
        return 3;
    }
    if (value <= 0xffffffffu) {
        b[0] = char(m | 26);
        qToBigEndian<quint32>(quint32(value), b + 1);
        return 5;
    }
    b[0] = char(m | 27);
    qToBigEndian<quint64>(value, b + 1);
    return 9;
}

char *writeItemHead(char *p, int major, quint64 value)
{
    return p + writeHead(p, major, value);
}

void appendHead(QByteArray &out, int major, quint64 value)
{
    char b[9];
    out.append(b, writeHead(b, major, value));
}

[[noreturn]] void malformed(const char *what)
{
    throw ProtocolError(QStringLiteral("malformed CBOR: %1").arg(QLatin1String(what)));
}

}

void appendMapHead(QByteArray &out, quint64 size)
{
    appendHead(out, Map, size);
}

void appendText(QByteArray &out, const QString &text)
{
    // UTF-8 takes at most three bytes per UTF-16 unit: write it behind room for the longest head,
    // then move it up to the head it needs.
    const qsizetype start = out.size();
    out.resize(start + 9 + 3 * text.size());
    static thread_local QStringEncoder encoder(QStringEncoder::Utf8);
    char *begin = out.data() + start + 9;
    const qsizetype length = encoder.appendToBuffer(begin, text) - begin;
    char head[9];
    const int headLength = writeHead(head, Text, quint64(length));
    std::memmove(out.data() + start + headLength, begin, size_t(length));
    std::memcpy(out.data() + start, head, size_t(headLength));
    out.resize(start + headLength + length);
}

void appendArrayHead(QByteArray &out, quint64 size)
{
    appendHead(out, Array, size);
}

void appendNull(QByteArray &out)
{
    out.append(char(Null));
}

void appendBool(QByteArray &out, bool value)
{
    out.append(char(value ? True : False));
}

void appendInteger(QByteArray &out, qint64 value)
{
    char b[MaxItemBytes];
    out.append(b, writeInteger(b, value) - b);
}

void appendDouble(QByteArray &out, double value)
{
    char b[MaxItemBytes];
    out.append(b, writeDouble(b, value) - b);
}

char *writeArrayHead(char *p, quint64 size)
{
    return writeItemHead(p, Array, size);
}

char *writeNull(char *p)
{
    *p = char(Null);
    return p + 1;
}

char *writeBool(char *p, bool value)
{
    *p = char(value ? True : False);
    return p + 1;
}

char *writeInteger(char *p, qint64 value)
{
    return value >= 0 ? writeItemHead(p, UnsignedInt, quint64(value)) : writeItemHead(p, NegativeInt, quint64(-1 - value));
}

char *writeDouble(char *p, double value)
{
    p[0] = char(Float64);
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToBigEndian<quint64>(bits, p + 1);
    return p + 9;
}

namespace {

// One character of UTF-8 at s[i]: its length, or 0 when it is not well-formed (an overlong form, a
// surrogate, a value past U+10FFFF, a sequence cut short).
int utf8Character(const uchar *s, qsizetype i, qsizetype n)
{
    const uchar c = s[i];
    if (c < 0x80)
        return 1;
    int extra;
    char32_t cp;
    if (c >= 0xc2 && c <= 0xdf) {
        extra = 1;
        cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        extra = 2;
        cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (n - i <= extra)
        return 0;
    for (int k = 1; k <= extra; ++k) {
        if ((s[i + k] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
        return 0;
    return extra + 1;
}

// The checks below read many bytes at once and tell each byte's role by its top bits: ASCII
// (0xxxxxxx), a lead of two bytes (110xxxxx, C2 to DF; C0 and C1 would be overlong forms), a
// continuation (10xxxxxx), a lead of a longer character (111xxxxx). Each gives the bytes it found
// well-formed (a lead in the last byte is left for the next read), 0 when a longer character
// needs the careful path, -1 for bytes that are not UTF-8.

// Eight bytes, or the last fewer padded with zeros (ASCII that ends nothing).
qsizetype checkWord(const uchar *s, qsizetype n)
{
    constexpr quint64 Top = 0x8080808080808080ull;
    quint64 w = 0;
    if (n >= 8) {
        w = qFromLittleEndian<quint64>(s);
    } else {
        for (qsizetype k = 0; k < n; ++k)
            w |= quint64(s[k]) << (8 * k);
    }
    const quint64 high = w & Top;
    if (!high)
        return 8;
    const quint64 lead = high & (w << 1);   // 11xxxxxx
    const quint64 lead2 = lead & ~(w << 2); // 110xxxxx
    if (lead != lead2)
        return 0;
    // No payload bit among the lead's bits 1 to 4: C0 or C1.
    const quint64 payload = ((w & 0x1e1e1e1e1e1e1e1eull) + 0x7e7e7e7e7e7e7e7eull) & Top;
    const quint64 continuation = high & ~(w << 1);
    if ((lead2 & ~payload) || continuation != lead2 << 8)
        return -1;
    return (lead2 >> 63) ? 7 : 8;
}

#ifdef __SSE2__
// Sixteen bytes.
qsizetype checkChunk(const uchar *s)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    const auto above = [&v](int signedByte) { return unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(signedByte))))); };
    const unsigned high = unsigned(_mm_movemask_epi8(v)); // 80 and up
    if (!high)
        return 16;
    if (above(-33) & high) // E0 and up
        return 0;
    const unsigned lead = above(-65) & high; // C0 and up
    const unsigned continuation = high & ~lead;
    if ((lead & ~above(-63)) || continuation != ((lead << 1) & 0xffffu)) // C0, C1; a continuation out of place
        return -1;
    return (lead & 0x8000u) ? 15 : 16;
}
#endif

// True when the bytes are well-formed UTF-8, as a CBOR text must be. Every text of a result passes
// here, so the common ones (ASCII and two-byte characters: Cyrillic) go many bytes at a time.
bool validUtf8(const uchar *s, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        qsizetype step;
#ifdef __SSE2__
        if (n - i >= 16)
            step = checkChunk(s + i);
        else
#endif
            step = checkWord(s + i, n - i);
        if (step < 0)
            return false;
        if (step == 0) { // a longer character ahead: one character at a time up to it
            step = utf8Character(s, i, n);
            if (!step)
                return false;
        }
        i += step;
    }
    return true;
}

}

void appendUtf8(QByteArray &out, const char *utf8, qsizetype length)
{
    // A database can hold text that is not UTF-8; a CBOR text must be, or a strict reader refuses
    // the whole reply. Such text is mended as QString mends it.
    if (!validUtf8(reinterpret_cast<const uchar *>(utf8), length))
        return appendText(out, QString::fromUtf8(utf8, length));
    appendHead(out, Text, quint64(length));
    out.append(utf8, length);
}

char *writeUtf8(char *p, const char *utf8, qsizetype length)
{
    if (validUtf8(reinterpret_cast<const uchar *>(utf8), length)) {
        p = writeItemHead(p, Text, quint64(length));
        std::memcpy(p, utf8, size_t(length));
        return p + length;
    }
    // Mended, each bad byte becomes U+FFFD (three bytes): within the room of TextBytes.
    const QByteArray mended = QString::fromUtf8(utf8, length).toUtf8();
    p = writeItemHead(p, Text, quint64(mended.size()));
    std::memcpy(p, mended.constData(), size_t(mended.size()));
    return p + mended.size();
}

void appendValue(QByteArray &out, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return appendNull(out);
    // Read the stored value directly: QVariant's converting getters are slow in a loop this hot.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return appendBool(out, *static_cast<const bool *>(value.constData()));
    case QMetaType::Int:
        return appendInteger(out, *static_cast<const int *>(value.constData()));
    case QMetaType::LongLong:
        return appendInteger(out, *static_cast<const qint64 *>(value.constData()));
    case QMetaType::Double:
        return appendDouble(out, *static_cast<const double *>(value.constData()));
    case QMetaType::QString:
        appendText(out, *static_cast<const QString *>(value.constData()));
        return;
    case QMetaType::QDateTime:
        appendHead(out, Tag, 0); // tag 0: a date-time as RFC 3339 text
        appendText(out, dateTimeText(*static_cast<const QDateTime *>(value.constData())));
        return;
    default:
        // The rarer types take the general path, which knows every rule.
        out.append(toCbor(value).toCbor());
    }
}

void appendRows(QByteArray &out, const QList<QVariantList> &rows)
{
    if (!rows.isEmpty())
        out.reserve(out.size() + rows.size() * rows.first().size() * 16);
    appendHead(out, Array, quint64(rows.size()));
    for (const QVariantList &row : rows) {
        appendHead(out, Array, quint64(row.size()));
        for (const QVariant &v : row)
            appendValue(out, v);
    }
}

uchar Reader::byte()
{
    if (m_pos >= m_data.size())
        malformed("unexpected end");
    return uchar(m_data.at(m_pos++));
}

const char *Reader::take(quint64 n)
{
    if (n > quint64(m_data.size() - m_pos))
        malformed("item longer than the data");
    const char *p = m_data.constData() + m_pos;
    m_pos += qsizetype(n);
    return p;
}

Reader::Head Reader::head()
{
    const uchar initial = byte();
    Head h{initial >> 5, initial & 0x1f, 0};
    if (h.info < 24) {
        h.value = quint64(h.info);
    } else if (h.info == 24) {
        h.value = byte();
    } else if (h.info == 25) {
        h.value = qFromBigEndian<quint16>(take(2));
    } else if (h.info == 26) {
        h.value = qFromBigEndian<quint32>(take(4));
    } else if (h.info == 27) {
        h.value = qFromBigEndian<quint64>(take(8));
    } else if (h.info != Indefinite || h.major == UnsignedInt || h.major == NegativeInt || h.major == Tag) {
        malformed("reserved length");
    }
    return h;
}

qint64 Reader::mapHead()
{
    const Head h = head();
    if (h.major != Map)
        malformed("map expected");
    return h.info == Indefinite ? -1 : qint64(h.value);
}

bool Reader::atBreak() const
{
    return m_pos < m_data.size() && uchar(m_data.at(m_pos)) == Break;
}

void Reader::skipBreak()
{
    if (byte() != Break)
        malformed("break expected");
}

QByteArrayView Reader::utf8Text(QByteArray &store)
{
    const qsizetype start = m_pos;
    const Head h = head();
    if (h.major != Text)
        malformed("text expected");
    if (h.info != Indefinite)
        return QByteArrayView(take(h.value), qsizetype(h.value));
    m_pos = start;
    store = text().toUtf8();
    return store;
}

QString Reader::text()
{
    const Head h = head();
    if (h.major != Text)
        malformed("text expected");
    if (h.info != Indefinite) {
        const char *p = take(h.value);
        return QString::fromUtf8(p, qsizetype(h.value));
    }
    QByteArray utf8;
    while (!atBreak()) {
        const Head chunk = head();
        if (chunk.major != Text || chunk.info == Indefinite)
            malformed("bad text chunk");
        utf8.append(take(chunk.value), qsizetype(chunk.value));
    }
    skipBreak();
    return QString::fromUtf8(utf8);
}

void Reader::plainItem(PlainValue &v)
{
    if (m_pos >= m_data.size())
        malformed("unexpected end");
    const uchar initial = uchar(m_data.at(m_pos));
    switch (initial) {
    case False:
    case True:
        ++m_pos;
        v.kind = PlainValue::Boolean;
        v.boolean = initial == True;
        return;
    case Null:
    case 0xf7: // undefined
        ++m_pos;
        v.kind = PlainValue::Null;
        return;
    case Float64: {
        ++m_pos;
        const quint64 bits = qFromBigEndian<quint64>(take(8));
        std::memcpy(&v.real, &bits, sizeof v.real);
        v.kind = PlainValue::Float;
        return;
    }
    default:
        break;
    }
    const int major = initial >> 5;
    if (major == UnsignedInt || major == NegativeInt) {
        const Head h = head();
        if (h.value > quint64(std::numeric_limits<qint64>::max()))
            malformed("integer out of range");
        v.kind = PlainValue::Integer;
        v.integer = major == UnsignedInt ? qint64(h.value) : qint64(-1 - qint64(h.value));
        return;
    }
    if (major == Text && (initial & 0x1f) != Indefinite) {
        const Head h = head();
        v.utf8 = take(h.value);
        v.length = qsizetype(h.value);
        v.kind = PlainValue::Text;
        return;
    }
    v.kind = PlainValue::Other;
    if (major == Text) {
        v.other = text();
        return;
    }
    if (major == Tag) { // tag 0: a date-time as RFC 3339 text, read without Qt's parser
        const qsizetype start = m_pos;
        const Head h = head();
        if (h.value == 0 && m_pos < m_data.size() && (uchar(m_data.at(m_pos)) >> 5) == Text) {
            v.other = QVariant(dateTimeFromText(text()));
            return;
        }
        m_pos = start;
    }
    // Other tags and the other float widths: let Qt read the one item.
    const qsizetype start = m_pos;
    skip();
    v.other = fromCbor(QCborValue::fromCbor(QByteArray::fromRawData(m_data.constData() + start, m_pos - start)));
}

QVariant Reader::value()
{
    PlainValue v;
    plainValue(v);
    switch (v.kind) {
    case PlainValue::Null: return QVariant();
    case PlainValue::Integer: return QVariant(v.integer);
    case PlainValue::Float: return QVariant(v.real);
    case PlainValue::Boolean: return QVariant(v.boolean);
    case PlainValue::Text: return QVariant(QString::fromUtf8(v.utf8, v.length));
    case PlainValue::Other: break;
    }
    return v.other;
}

qint64 Reader::arrayHeadItem()
{
    const Head h = head();
    if (h.major != Array)
        malformed("array expected");
    return h.info == Indefinite ? -1 : qint64(h.value);
}

QList<QVariantList> Reader::rows()
{
    const Head outer = head();
    if (outer.major != Array)
        malformed("array of rows expected");
    QList<QVariantList> result;
    if (outer.info != Indefinite)
        result.reserve(qsizetype(qMin<quint64>(outer.value, quint64(m_data.size() - m_pos))));
    for (quint64 i = 0; outer.info == Indefinite ? !atBreak() : i < outer.value; ++i) {
        const Head inner = head();
        if (inner.major != Array)
            throw ProtocolError(QStringLiteral("a row is not an array"));
        QVariantList row;
        if (inner.info != Indefinite)
            row.reserve(qsizetype(qMin<quint64>(inner.value, quint64(m_data.size() - m_pos))));
        for (quint64 j = 0; inner.info == Indefinite ? !atBreak() : j < inner.value; ++j)
            row.append(value());
        if (inner.info == Indefinite)
            skipBreak();
        result.append(std::move(row));
    }
    if (outer.info == Indefinite)
        skipBreak();
    return result;
}

void Reader::skip(int depth)
{
    walk(depth, false);
}

void Reader::checkItem(int depth)
{
    walk(depth, true);
}

void Reader::walk(int depth, bool strict)
{
    // Nothing we send nests deeply; a reply that does is refused before it exhausts the stack.
    if (depth > 64)
        malformed("items nested too deeply");
    const Head h = head();
    switch (h.major) {
    case UnsignedInt:
    case NegativeInt:
        if (strict && h.value > quint64(std::numeric_limits<qint64>::max()))
            malformed("integer out of range");
        return;
    case Bytes:
    case Text:
        if (h.info != Indefinite) {
            take(h.value);
            return;
        }
        while (!atBreak())
            walk(depth + 1, strict);
        skipBreak();
        return;
    case Map:
        if (strict)
            return checkKeys(h.value, h.info == Indefinite, depth);
        [[fallthrough]];
    case Array: {
        const quint64 items = h.major == Map ? 2 * h.value : h.value;
        if (h.info != Indefinite) {
            for (quint64 i = 0; i < items; ++i)
                walk(depth + 1, strict);
            return;
        }
        while (!atBreak())
            walk(depth + 1, strict);
        skipBreak();
        return;
    }
    case Tag:
        walk(depth + 1, strict);
        return;
    default: // simple values and floats: the argument was the whole payload
        if (h.info == Indefinite)
            malformed("unexpected break");
        return;
    }
}

void Reader::checkKeys(quint64 pairs, bool indefinite, int depth)
{
    // A message's maps hold a handful of keys: each is compared with those before it, as bytes. A text
    // key compares by its characters whatever its encoding (in one piece or in chunks); any other key
    // by its whole encoding, and never equals a text.
    QVarLengthArray<std::pair<bool, QByteArray>, 16> keys; // is a text, its bytes
    for (quint64 i = 0; indefinite ? !atBreak() : i < pairs; ++i) {
        const qsizetype start = m_pos;
        if (atEnd())
            malformed("unexpected end");
        const uchar initial = uchar(m_data.at(m_pos));
        std::pair<bool, QByteArray> key{(initial >> 5) == Text, QByteArray()};
        if (key.first && (initial & 0x1f) != Indefinite) {
            const Head h = head();
            key.second = QByteArray::fromRawData(take(h.value), qsizetype(h.value));
        } else if (key.first) {
            key.second = text().toUtf8();
        } else {
            walk(depth + 1, true);
            key.second = QByteArray::fromRawData(m_data.constData() + start, m_pos - start);
        }
        for (const auto &earlier : keys)
            if (earlier == key)
                malformed("a map key given twice");
        keys.append(key);
        walk(depth + 1, true);
    }
    if (indefinite)
        skipBreak();
}

}
