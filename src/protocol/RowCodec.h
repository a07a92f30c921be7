#pragma once
// CBOR for the rows of large results, written and read directly on bytes. The open reply of a big
// catalogue holds hundreds of thousands of values; going through Qt's CBOR stream classes costs
// more than running the query, so this unit handles just the item kinds our values use and hands
// everything else to Qt.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QtEndian>

#include <cstring>

namespace protocol::cbor {

// Appends one value with the rules of toCbor().
void appendValue(QByteArray &out, const QVariant &value);
// Appends an array of rows, each an array of values.
void appendRows(QByteArray &out, const QList<QVariantList> &rows);
// Appends the head of a map or text item of the given length.
void appendMapHead(QByteArray &out, quint64 size);
void appendText(QByteArray &out, const QString &text);
// Items written without a QVariant, for rows encoded as they are read.
void appendArrayHead(QByteArray &out, quint64 size);
void appendNull(QByteArray &out);
void appendBool(QByteArray &out, bool value);
void appendInteger(QByteArray &out, qint64 value);
void appendDouble(QByteArray &out, double value);
void appendUtf8(QByteArray &out, const char *utf8, qsizetype length); // invalid UTF-8 is mended

// The same items written into memory the caller has made room for, for writers of many rows that
// keep their own buffer: each writes one item at `p` and returns where it ended. A head, a number
// or a Boolean takes at most MaxItemBytes; a text at most TextBytes of its UTF-8 length.
inline constexpr qsizetype MaxItemBytes = 9;
constexpr qsizetype TextBytes(qsizetype length) { return MaxItemBytes + 3 * length; } // 3: a mended byte
char *writeArrayHead(char *p, quint64 size);
char *writeNull(char *p);
char *writeBool(char *p, bool value);
char *writeInteger(char *p, qint64 value);
char *writeDouble(char *p, double value);
char *writeUtf8(char *p, const char *utf8, qsizetype length); // invalid UTF-8 is mended

// Reads items from a byte array. Throws ProtocolError on malformed or unsupported input.
class Reader
{
public:
    Reader(const QByteArray &data, qsizetype pos = 0) : m_data(data), m_pos(pos) {}

    qsizetype pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    // The major type (0 to 7) of the item that starts here; -1 at the end.
    int nextMajor() const { return atEnd() ? -1 : uchar(m_data.at(m_pos)) >> 5; }

    // The length of the map that starts here, or -1 when its length is not given (ended by a break).
    qint64 mapHead();
    bool atBreak() const;
    void skipBreak();
    QString text();
    // A text item's UTF-8 bytes without a QString: a text of known length points into the data, one
    // given in chunks is joined into `store`.
    QByteArrayView utf8Text(QByteArray &store);
    QVariant value();
    QList<QVariantList> rows();
    void skip(int depth = 0); // one complete item of any kind
    // Skips one complete item like skip(), refusing what a message must not hold: a map key given
    // twice, an integer beyond 64 signed bits.
    void checkItem(int depth = 0);
    // The length of the array that starts here, or -1 when it is ended by a break.
    qint64 arrayHead()
    {
        // A row's head: an array of fewer than 24 values, one byte.
        if (m_pos < m_data.size()) {
            const uchar initial = uchar(m_data.constData()[m_pos]);
            if (initial >= 0x80 && initial < 0x98) {
                ++m_pos;
                return initial - 0x80;
            }
        }
        return arrayHeadItem();
    }

    // One value read without a variant where its kind is a plain one; a text points into the data.
    struct PlainValue
    {
        enum Kind { Null, Integer, Float, Boolean, Text, Other };
        Kind kind = Null;
        qint64 integer = 0;
        double real = 0;
        bool boolean = false;
        const char *utf8 = nullptr;
        qsizetype length = 0;
        QVariant other; // date-times and the rarer forms
    };
    void plainValue(PlainValue &v)
    {
        // The items of most values inline: an integer or a text with its length in one to three
        // bytes, a double, a Boolean, Null. Whatever needs more care takes the general path.
        const qsizetype left = m_data.size() - m_pos;
        if (left >= 9) { // the longest head of these is here whole
            const uchar *p = reinterpret_cast<const uchar *>(m_data.constData()) + m_pos;
            const uchar initial = p[0];
            const int major = initial >> 5;
            const int info = initial & 0x1f;
            if (major == 0 && info < 27) { // an unsigned integer below 2^32
                const int headLength = info < 24 ? 1 : 1 + (1 << (info - 24));
                v.kind = PlainValue::Integer;
                v.integer = qint64(headArgument(p, info));
                m_pos += headLength;
                return;
            }
            if (major == 3 && info < 26) { // a text shorter than 2^16 bytes
                const int headLength = info < 24 ? 1 : 1 + (1 << (info - 24));
                const quint64 length = headArgument(p, info);
                if (qint64(length) <= left - headLength) {
                    v.kind = PlainValue::Text;
                    v.utf8 = reinterpret_cast<const char *>(p + headLength);
                    v.length = qsizetype(length);
                    m_pos += headLength + qsizetype(length);
                    return;
                }
            } else if (initial == 0xfb) { // a double
                const quint64 bits = qFromBigEndian<quint64>(p + 1);
                std::memcpy(&v.real, &bits, sizeof v.real);
                v.kind = PlainValue::Float;
                m_pos += 9;
                return;
            } else if (initial == 0xf6) {
                v.kind = PlainValue::Null;
                ++m_pos;
                return;
            } else if (initial == 0xf4 || initial == 0xf5) {
                v.kind = PlainValue::Boolean;
                v.boolean = initial == 0xf5;
                ++m_pos;
                return;
            }
        }
        plainItem(v);
    }

private:
    // The argument of a head of fewer than 27 in its low five bits, big-endian after the first byte.
    static quint64 headArgument(const uchar *p, int info)
    {
        switch (info) {
        case 24: return p[1];
        case 25: return qFromBigEndian<quint16>(p + 1);
        case 26: return qFromBigEndian<quint32>(p + 1);
        default: return quint64(info);
        }
    }
    void plainItem(PlainValue &v);
    qint64 arrayHeadItem();
    struct Head
    {
        int major;
        int info;      // the low five bits of the initial byte
        quint64 value; // the argument; for info 31 (indefinite) 0
    };
    Head head();
    uchar byte();
    void walk(int depth, bool strict);
    void checkKeys(quint64 pairs, bool indefinite, int depth);
    const char *take(quint64 n);

    const QByteArray &m_data;
    qsizetype m_pos;
};

}
