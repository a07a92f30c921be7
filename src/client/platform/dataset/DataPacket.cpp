/*
 * Reads and writes data packets as XML files. The DATAPACKET root has a METADATA/FIELDS part that
 * lists each field's name, type and width, and a ROWDATA part with one ROW element per row, where
 * each value is an attribute named after its field. ReadDataPacket opens the file and hands it to
 * a PacketReader. The reader requires the fields before the rows, maps packet types to field
 * types, and parses each attribute by its field's type. It throws EDatabaseError naming the file
 * and line for anything it cannot read. WriteDataPacket checks the field names, builds the whole
 * text in memory in ASCII and writes it through QSaveFile.
 */
#include "DataPacket.h"

#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/RowStore.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace {

// The packet's field types and the field types they load as.
bool typeFromPacket(const QString &fieldType, TFieldType &type)
{
    // Several packet types load as one field type: every integer width as ftInteger, "fixed" as
    // ftFloat, and all date and time kinds as ftDateTime. The lookup lowercases its key, so the
    // "dateTime" that packetType writes matches "datetime".
    static const QHash<QString, TFieldType> types = {
        {QStringLiteral("i1"), ftInteger},       {QStringLiteral("i2"), ftInteger},
        {QStringLiteral("i4"), ftInteger},       {QStringLiteral("ui1"), ftInteger},
        {QStringLiteral("ui2"), ftInteger},      {QStringLiteral("ui4"), ftInteger},
        {QStringLiteral("r4"), ftFloat},         {QStringLiteral("r8"), ftFloat},
        {QStringLiteral("fixed"), ftFloat},      {QStringLiteral("string"), ftString},
        {QStringLiteral("string.uni"), ftWideString}, {QStringLiteral("boolean"), ftBoolean},
        {QStringLiteral("date"), ftDateTime},    {QStringLiteral("time"), ftDateTime},
        {QStringLiteral("datetime"), ftDateTime}, {QStringLiteral("sqldatetime"), ftDateTime},
    };
    const auto it = types.constFind(fieldType.toLower());
    if (it == types.constEnd())
        return false;
    type = *it;
    return true;
}

// For writing, each field type maps to exactly one packet type, so a "ui2" or "fixed" column that
// was read in is saved back as "i4" or "r8". A type outside the switch gives an empty string.
QString packetType(TFieldType type)
{
    switch (type) {
    case ftInteger: return QStringLiteral("i4");
    case ftFloat: return QStringLiteral("r8");
    case ftString: return QStringLiteral("string");
    case ftWideString: return QStringLiteral("string.uni");
    case ftDateTime: return QStringLiteral("dateTime");
    case ftBoolean: return QStringLiteral("boolean");
    }
    return QString();
}

// Date-times are written "20240131T14:05:09000"; a date alone or a time alone also reads.
QVariant parseDateTime(const QString &text)
{
    // Text with a 'T' splits there, so "20240131T14:05:09000" gives date "20240131" and time
    // "14:05:09000". Text without a 'T' is a time if it holds ':' and a date otherwise. A missing
    // date takes the ZeroDate constants, and a missing time is midnight.
    const QString t = text.trimmed();
    const qsizetype tPos = t.indexOf(QLatin1Char('T'));
    const QString datePart = tPos >= 0 ? t.left(tPos) : (t.contains(QLatin1Char(':')) ? QString() : t);
    const QString timePart = tPos >= 0 ? t.mid(tPos + 1) : (t.contains(QLatin1Char(':')) ? t : QString());
    QDate date(ZeroDateYear, ZeroDateMonth, ZeroDateDay);
    if (!datePart.isEmpty()) {
        date = QDate::fromString(datePart, QStringLiteral("yyyyMMdd"));
        if (!date.isValid())
            return QVariant();
    }
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        const QStringList hms = timePart.split(QLatin1Char(':'));
        if (hms.size() != 3 || hms[2].size() < 2)
            return QVariant();
        bool okH = false, okM = false, okS = false, okMs = true;
        // The first two characters of the third part are the seconds and the rest are
        // milliseconds: "09000" gives 9 s 0 ms, "09123" gives 9 s 123 ms, and "09" gives 9 s 0 ms.
        const int ms = hms[2].size() > 2 ? hms[2].mid(2).toInt(&okMs) : 0;
        time = QTime(hms[0].toInt(&okH), hms[1].toInt(&okM), hms[2].left(2).toInt(&okS), ms);
        if (!okH || !okM || !okS || !okMs || !time.isValid())
            return QVariant();
    }
    return QDateTime(date, time);
}

// Returns false when the text does not fit the type; the caller then fails the whole read,
// whatever was put in out.
bool parseValue(TFieldType type, const QString &text, QVariant &out)
{
    bool ok = true;
    switch (type) {
    case ftInteger: {
        const qlonglong v = text.trimmed().toLongLong(&ok);
        // The text is parsed as 64-bit first so that a value such as "3000000000" is seen as out
        // of range instead of silently accepted.
        ok = ok && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
        out = static_cast<int>(v);
        break;
    }
    case ftFloat: out = text.trimmed().toDouble(&ok); break;
    case ftBoolean:
        // Only TRUE or FALSE, in any case, are accepted; "1" or "yes" fail.
        if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            out = true;
        else if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            out = false;
        else
            ok = false;
        break;
    case ftDateTime: out = parseDateTime(text); ok = out.isValid(); break;
    // Text is kept exactly, spaces included, unlike the numbers, which are trimmed.
    case ftString: case ftWideString: out = text; break;
    }
    return ok;
}

QString formatValue(TFieldType type, const QVariant &value)
{
    switch (type) {
    case ftInteger: return QString::number(value.toInt());
    // Seventeen significant digits let the written text read back as the same double.
    case ftFloat: return QString::number(value.toDouble(), 'g', 17);
    case ftBoolean: return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ftDateTime: {
        const QDateTime dt = value.toDateTime();
        // The three millisecond digits follow the seconds with no separator, which is the form
        // parseDateTime splits: 14:05:09.5 becomes "14:05:09500".
        return dt.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('T')
               + dt.time().toString(QStringLiteral("hh:mm:ss")) + dt.time().toString(QStringLiteral("zzz"));
    }
    case ftString: case ftWideString: return value.toString();
    }
    return QString();
}

// Attribute text in ASCII: markup characters, control characters and everything beyond ASCII
// become character references.
void appendEscaped(QByteArray &out, const QString &text)
{
    // A surrogate pair is joined into one code point and written as a single reference, and i then
    // steps past the low surrogate. A lone high surrogate at the end is written on its own.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        if (c > 0xffff)
            ++i;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters, tab and newline included, become references because literal
            // whitespace in an attribute is normalised to spaces when read, while a reference
            // keeps the character: "é" becomes "&#233;".
            if (c < 0x20 || c > 0x7e) {
                out += "&#";
                out += QByteArray::number(static_cast<uint>(c));
                out += ';';
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

// Field names become attribute names, so they must be plain XML names.
bool isPlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // The first character must be a letter or '_', and later ones may also be digits, '-' or
        // '.'. So "2nd" and "a b" are refused, and no ':' prefix is allowed.
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

class PacketReader
{
public:
    explicit PacketReader(const QString &fileName) : m_fileName(fileName) {}

    TDataPacket Read(QIODevice &device)
    {
        m_xml.setDevice(&device);
        // Elements other than METADATA and ROWDATA under the root are skipped, and so are their
        // contents.
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("DATAPACKET"))
            fail(dsmsg::PacketNoRoot());
        bool metadata = false;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("METADATA")) {
                readMetadata();
                metadata = true;
            } else if (m_xml.name() == QLatin1String("ROWDATA")) {
                // Rows can only be parsed once the field types are known, so ROWDATA before
                // METADATA is refused.
                if (!metadata)
                    fail(dsmsg::PacketRowsFirst());
                readRows();
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // A malformed document ends the element loop early; its error surfaces here instead of as
        // a short packet.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        if (!metadata)
            fail(dsmsg::PacketNoMetadata());
        return std::move(m_packet);
    }

private:
    [[noreturn]] void fail(const QString &reason)
    {
        throw EDatabaseError(dsmsg::FileNotPacket(m_fileName, reason, m_xml.lineNumber()));
    }

    void readMetadata()
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("FIELDS")) {
                m_xml.skipCurrentElement();
                continue;
            }
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() == QLatin1String("FIELD"))
                    readField();
                // After readField the reader is still on the FIELD start tag, so this skip moves
                // past it and any children, as it does for other elements.
                m_xml.skipCurrentElement();
            }
        }
        if (m_packet.Fields.isEmpty())
            fail(dsmsg::PacketNoFields());
    }

    void readField()
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        TPacketField field;
        field.Name = a.value(QLatin1String("attrname")).toString();
        if (field.Name.isEmpty())
            fail(dsmsg::PacketFieldWithoutName());
        const QString type = a.value(QLatin1String("fieldtype")).toString();
        if (!typeFromPacket(type, field.Type))
            fail(dsmsg::PacketFieldType(field.Name, type));
        // Duplicate names are compared ignoring case, matching the case-folded lookup that
        // readRows uses for attributes.
        for (const TPacketField &f : std::as_const(m_packet.Fields))
            if (f.Name.compare(field.Name, Qt::CaseInsensitive) == 0)
                fail(dsmsg::PacketFieldTwice(field.Name));
        if (a.hasAttribute(QLatin1String("WIDTH"))) {
            bool ok = false;
            field.Size = a.value(QLatin1String("WIDTH")).toInt(&ok);
            if (!ok || field.Size < 0)
                fail(dsmsg::PacketFieldWidth(field.Name));
            // A WIDTH of 40 on wide text becomes 20 characters, and WriteDataPacket doubles it
            // back. An odd width such as 41 also becomes 20.
            if (field.Type == ftWideString)
                field.Size /= 2; // the width of wide text counts bytes
        }
        m_packet.Fields << field;
        m_fieldIndex.insert(field.Name.toCaseFolded(), static_cast<int>(m_packet.Fields.size() - 1));
    }

    void readRows()
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("ROW")) {
                m_xml.skipCurrentElement();
                continue;
            }
            // Each row starts with one default QVariant per field. A field without an attribute
            // keeps it, and the attribute names are matched without regard to case.
            QVariantList row(m_packet.Fields.size());
            const QXmlStreamAttributes attributes = m_xml.attributes();
            for (const QXmlStreamAttribute &a : attributes) {
                const auto it = m_fieldIndex.constFind(a.name().toString().toCaseFolded());
                if (it == m_fieldIndex.constEnd())
                    continue; // change-log marks and the like
                const TPacketField &field = m_packet.Fields.at(*it);
                if (!parseValue(field.Type, a.value().toString(), row[*it]))
                    fail(dsmsg::PacketBadValue(a.value().toString(), field.Name));
            }
            m_packet.Rows << row;
            m_xml.skipCurrentElement();
        }
    }

    QString m_fileName;
    QXmlStreamReader m_xml;
    TDataPacket m_packet;
    QHash<QString, int> m_fieldIndex;
};

} // namespace

// Failing to open the file throws before anything is parsed. Each call uses a new reader, so no
// state carries over between reads.
TDataPacket ReadDataPacket(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(dsmsg::FileNotRead(fileName, file.errorString()));
    return PacketReader(fileName).Read(file);
}

void WriteDataPacket(const QString &fileName, const TDataPacket &packet)
{
    // All names are checked before any text is built, so a bad name leaves the file untouched.
    for (const TPacketField &f : packet.Fields)
        if (!isPlainName(f.Name))
            throw EDatabaseError(dsmsg::FileNotWritten(
                fileName, dsmsg::PacketBadFieldName(f.Name)));
    QByteArray out = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const TPacketField &f : packet.Fields) {
        out += "<FIELD attrname=\"";
        appendEscaped(out, f.Name);
        out += "\" fieldtype=\"" + packetType(f.Type).toLatin1() + '"';
        // A WIDTH is written only for string types with a positive size.
        if ((f.Type == ftString || f.Type == ftWideString) && f.Size > 0)
            out += " WIDTH=\"" + QByteArray::number(f.Type == ftWideString ? f.Size * 2 : f.Size) + '"';
        out += "/>";
    }
    out += "</FIELDS><PARAMS/></METADATA>\n<ROWDATA>";
    for (const QVariantList &row : packet.Rows) {
        out += "<ROW";
        // A row shorter than the field list writes only what it has, and extra values beyond the
        // fields are ignored. Null values write no attribute at all.
        for (qsizetype i = 0; i < packet.Fields.size() && i < row.size(); ++i) {
            if (IsNullValue(row.at(i)))
                continue;
            out += ' ';
            appendEscaped(out, packet.Fields.at(i).Name);
            out += "=\"";
            appendEscaped(out, formatValue(packet.Fields.at(i).Type, row.at(i)));
            out += '"';
        }
        out += "/>\n";
    }
    out += "</ROWDATA></DATAPACKET>\n";

    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw EDatabaseError(dsmsg::FileNotWritten(fileName, file.errorString()));
}
