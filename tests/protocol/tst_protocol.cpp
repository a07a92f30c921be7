// The wire format: values, frames and messages.

#include "RawCbor.h"
#include "TestEnv.h"
#include "protocol/DeltaReader.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "protocol/RowCodec.h"
#include "protocol/Values.h"

#include <QCborArray>
#include <QCborStreamWriter>
#include <QTimeZone>
#include <QtEndian>

#include <cerrno>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using namespace protocol;
using testenv::cborItem;
using testenv::rawMap;

namespace {

// An open reply frame of rows given as variants.
QByteArray openReplyFrame(qint64 id, const QList<FieldInfo> &fields, const QList<QVariantList> &rows)
{
    QByteArray items;
    for (const QVariantList &row : rows) {
        cbor::appendArrayHead(items, quint64(row.size()));
        for (const QVariant &v : row)
            cbor::appendValue(items, v);
    }
    return protocol::openReplyFrame(id, fields, rows.size(), items);
}


// The CBOR text item of the given bytes as QString reads them: well-formed UTF-8 as it is, other
// bytes mended.
QByteArray textItem(const QByteArray &bytes)
{
    QByteArray item;
    cbor::appendText(item, QString::fromUtf8(bytes));
    return item;
}

// The text item that a writer of rows writes for the given bytes.
QByteArray writtenText(const QByteArray &bytes)
{
    QByteArray written(cbor::TextBytes(bytes.size()), Qt::Uninitialized);
    written.truncate(cbor::writeUtf8(written.data(), bytes.constData(), bytes.size()) - written.constData());
    return written;
}

// The records of a request's delta, in whichever form it holds them.
QList<DeltaRecord> deltaOf(const Request &request)
{
    DeltaReader reader = DeltaReader::of(request);
    QList<DeltaRecord> records;
    DeltaRecord record;
    while (reader.next(record))
        records << record;
    return records;
}

// The rows that readOpenReply leaves encoded, read as variants.
QList<QVariantList> encodedRows(const Reply &reply)
{
    return cbor::Reader(reply.rowData, reply.rowsPos).rows();
}

}

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    // An open's rows in parts: the first frame with the fields, each later one with rows only, and
    // whether another follows; the reader of trees and the reader of bytes agree.
    void openRepliesInParts()
    {
        const QList<FieldInfo> fields{{QStringLiteral("idgoods"), FieldType::Integer, 0}, {QStringLiteral("mark"), FieldType::String, 40}};
        QByteArray items;
        cbor::appendArrayHead(items, 2);
        cbor::appendInteger(items, 5);
        cbor::appendUtf8(items, "Сыр", qsizetype(qstrlen("Сыр")));
        const QByteArray first = protocol::openReplyFrame(3, fields, 1, items, true).mid(4);
        for (const Reply &r : {readOpenReply(first), readReply(decodeFrameBody(first), QStringLiteral("open"))}) {
            QVERIFY(r.ok);
            QVERIFY(r.more);
            QCOMPARE(r.id, 3);
            QCOMPARE(r.fields.size(), 2);
        }
        QCOMPARE(encodedRows(readOpenReply(first)), (QList<QVariantList>{{qint64(5), QStringLiteral("Сыр")}}));
        const Reply last = readOpenReply(openPartFrame(3, 1, items, false).mid(4), OpenFrame::Part);
        QVERIFY(last.ok);
        QVERIFY(!last.more);
        QCOMPARE(last.id, 3);
        QCOMPARE(encodedRows(last), (QList<QVariantList>{{qint64(5), QStringLiteral("Сыр")}}));
        // A reply of the version before names no more parts: it is whole.
        QVERIFY(!readOpenReply(openReplyFrame(4, fields, {{1, QStringLiteral("Хлеб")}}).mid(4)).more);
        QVERIFY(!readReply(openReply(4, fields, {}), QStringLiteral("open")).more);
        // An error in place of a part ends the result with the server's words.
        const Reply failed = readOpenReply(encodeFrame(errorReply(3, QStringLiteral("ExecutionError"), QStringLiteral("стоп"))).mid(4),
                                           OpenFrame::Part);
        QVERIFY(!failed.ok);
        QCOMPARE(failed.errorMessage, QStringLiteral("стоп"));
    }

    void malformedPartsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("first");
        const QList<FieldInfo> fields{{QStringLiteral("idgoods"), FieldType::Integer, 0}};
        const QByteArray noRows = QCborValue(QCborMap{{QStringLiteral("id"), 3}, {QStringLiteral("ok"), true},
                                                      {QStringLiteral("more"), false}})
                                      .toCbor();
        QTest::newRow("a later part naming fields") << protocol::openReplyFrame(3, fields, 0, QByteArray(), false).mid(4) << false;
        QTest::newRow("a first frame without fields") << openPartFrame(3, 0, QByteArray(), false).mid(4) << true;
        QTest::newRow("a part without rows") << noRows << false;
        QTest::newRow("a part without its id")
            << QCborValue(QCborMap{{QStringLiteral("ok"), true}, {QStringLiteral("rows"), QCborArray()}, {QStringLiteral("more"), false}}).toCbor()
            << false;
        QTest::newRow("more that is not a Boolean")
            << QCborValue(QCborMap{{QStringLiteral("id"), 3}, {QStringLiteral("ok"), true}, {QStringLiteral("rows"), QCborArray()},
                                   {QStringLiteral("more"), 1}})
                   .toCbor()
            << false;
        QTest::newRow("rows given twice")
            << rawMap({{"id", cborItem(3)}, {"ok", cborItem(true)}, {"rows", cborItem(QCborArray())}, {"rows", cborItem(QCborArray())}})
            << false;
    }

    void malformedPartsAreRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, first);
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readOpenReply(body, first ? OpenFrame::First : OpenFrame::Part));
    }

    void valueRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("cborType");
        QTest::newRow("null") << QVariant() << int(QCborValue::Null);
        QTest::newRow("integer") << QVariant(42) << int(QCborValue::Integer);
        QTest::newRow("large negative integer") << QVariant(qint64(-9000000000000LL)) << int(QCborValue::Integer);
        QTest::newRow("double") << QVariant(12.49) << int(QCborValue::Double);
        QTest::newRow("true") << QVariant(true) << int(QCborValue::True);
        QTest::newRow("false") << QVariant(false) << int(QCborValue::False);
        QTest::newRow("empty text") << QVariant(QString()) << int(QCborValue::String);
        QTest::newRow("cyrillic text") << QVariant(QStringLiteral("Молоко «Эконом» 3,2%")) << int(QCborValue::String);
        QTest::newRow("local date-time with ms")
            << QVariant(QDateTime(QDate(2026, 3, 5), QTime(23, 59, 58, 7))) << int(QCborValue::DateTime);
    }

    void valueRoundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(int, cborType);
        const QCborValue encoded = toCbor(value);
        // Through bytes, as on the wire.
        const QCborValue decodedCbor = QCborValue::fromCbor(encoded.toCbor());
        QCOMPARE(int(decodedCbor.type()), cborType);
        const QVariant back = fromCbor(decodedCbor);
        if (!value.isValid()) {
            QVERIFY(!back.isValid());
            return;
        }
        if (value.metaType().id() == QMetaType::QDateTime) {
            QCOMPARE(back.toDateTime(), value.toDateTime());
            QCOMPARE(back.toDateTime().time().msec(), value.toDateTime().time().msec());
            QCOMPARE(back.toDateTime().timeSpec(), Qt::LocalTime);
            return;
        }
        if (value.metaType().id() == QMetaType::Int)
            QCOMPARE(back.toLongLong(), value.toLongLong());
        else
            QCOMPARE(back, value);
    }

    // Texts from a database go out as CBOR texts, which must be well-formed UTF-8: bytes that are
    // not are mended as QString mends them, anything else goes out as it is. Each case stands at
    // every offset within sixteen bytes of ASCII and of Cyrillic, so it falls on every place of the
    // words that the check reads at once.
    void textsAreSentAsWellFormedUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << QByteArray("Milk 3.2% 1l");
        QTest::newRow("Cyrillic") << QByteArray("Молоко «Эконом» 3,2%");
        QTest::newRow("three and four bytes") << QByteArray("№ 5 € \xf0\x9f\x98\x80 ok");
        QTest::newRow("lone continuation") << QByteArray("ab\x80" "cd");
        QTest::newRow("continuation after a two-byte character") << QByteArray("\xd0\x96\xb6");
        QTest::newRow("lead without continuation") << QByteArray("\xd0" "a");
        QTest::newRow("lead at the end") << QByteArray("abc\xd0");
        QTest::newRow("two leads") << QByteArray("\xd0\xd0\x96");
        QTest::newRow("overlong C0") << QByteArray("\xc0\xaf");
        QTest::newRow("overlong C1") << QByteArray("\xc1\xbf");
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf");
        QTest::newRow("overlong four bytes") << QByteArray("\xf0\x80\x80\xaf");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
        QTest::newRow("F5 and up") << QByteArray("\xf5\x80\x80\x80");
        QTest::newRow("FF") << QByteArray("\xff");
        QTest::newRow("three bytes cut short") << QByteArray("\xe2\x82");
        QTest::newRow("four bytes cut short") << QByteArray("\xf0\x9f\x98");
        QTest::newRow("NUL") << QByteArray("a\0b", 3);
    }

    void textsAreSentAsWellFormedUtf8()
    {
        QFETCH(QByteArray, bytes);
        for (const QByteArray &filler : {QByteArray("abcdefghijklmnop"), QByteArray("жжжжжжжжжжжжжжжж")}) {
            for (qsizetype at = 0; at <= 16; ++at) {
                for (const QByteArray &text : {filler.left(at) + bytes + filler, filler.left(at) + bytes}) {
                    const QByteArray written = writtenText(text);
                    QByteArray appended;
                    cbor::appendUtf8(appended, text.constData(), text.size());
                    QCOMPARE(written, appended);
                    QCOMPARE(written, textItem(text));
                }
            }
        }
    }

    // Texts of random pieces, well-formed or not, against QString's own reading of them.
    void anyBytesAreSentAsQStringReadsThem()
    {
        const QByteArray pieces[] = {"a", "Z9 ", "ж", "Ё", "€", "\xf0\x9f\x98\x80", "\x80", "\xbf", "\xc0", "\xc1",
                                     "\xc2", "\xdf", "\xe0", "\xed\xa0", "\xef", "\xf4", "\xf5", "\xff"};
        quint32 seed = 20261212u;
        for (int round = 0; round < 20000; ++round) {
            QByteArray text;
            seed = seed * 1664525u + 1013904223u;
            const int length = int(seed >> 27); // up to 31 pieces
            for (int k = 0; k < length; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // Mostly well-formed pieces, so long runs reach the eight-byte check.
                const quint32 pick = seed >> 16;
                text += pieces[pick % 64 < 60 ? pick % 4 : pick % std::size(pieces)];
            }
            QVERIFY2(writtenText(text) == textItem(text), text.toHex().constData());
        }
    }

    void dateTimeIsTag0WithOffsetAndMilliseconds()
    {
        const QDateTime moscow(QDate(2026, 12, 12), QTime(9, 5, 3, 45), QTimeZone(3 * 3600));
        const QCborValue encoded = toCbor(moscow);
        QVERIFY(encoded.isTag() || encoded.isDateTime());
        QCOMPARE(quint64(encoded.tag()), quint64(QCborKnownTags::DateTimeString));
        QCOMPARE(encoded.taggedValue().toString(), QStringLiteral("2026-12-12T09:05:03.045+03:00"));
        // Another program may write the offset as Z: the same instant comes back in local time.
        const QVariant fromZulu = fromCbor(QCborValue(QCborKnownTags::DateTimeString, QStringLiteral("2026-12-12T06:05:03.045Z")));
        QCOMPARE(fromZulu.toDateTime(), moscow);
        QCOMPARE(fromZulu.toDateTime().timeSpec(), Qt::LocalTime);
    }

    // Local wall-clock times come back exactly, also where the zone's offset has seconds (Moscow's
    // mean time of 1899, the day a time of day is stored on) or changes during the day. CTest runs
    // this once more under TZ=Europe/Moscow.
    void localWallClockSurvivesTheWire_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::newRow("today") << QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9, 123));
        QTest::newRow("time of day on day zero") << QDateTime(QDate(1899, 12, 30), QTime(14, 5, 9));
        QTest::newRow("midnight") << QDateTime(QDate(2026, 3, 5), QTime(0, 0));
        QTest::newRow("day the clocks went forward") << QDateTime(QDate(2010, 3, 28), QTime(4, 30));
        QTest::newRow("day the clocks went back") << QDateTime(QDate(2010, 10, 31), QTime(1, 30));
    }
    void localWallClockSurvivesTheWire()
    {
        QFETCH(QDateTime, value);
        const QDateTime back = fromCbor(QCborValue::fromCbor(toCbor(value).toCbor())).toDateTime();
        QCOMPARE(back.date(), value.date());
        QCOMPARE(back.time(), value.time());
        QCOMPARE(back.timeSpec(), Qt::LocalTime);
        QByteArray rows;
        cbor::appendRows(rows, {{value}});
        cbor::Reader reader(rows);
        const QDateTime fromRows = reader.rows().value(0).value(0).toDateTime();
        QCOMPARE(fromRows.date(), value.date());
        QCOMPARE(fromRows.time(), value.time());
    }

    void unsupportedValuesAreRefused()
    {
        QVERIFY_THROWS_EXCEPTION(ProtocolError, toCbor(QVariant(QByteArray("raw"))));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, fromCbor(QCborValue(QByteArray("raw"))));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, fromCbor(QCborValue(QCborKnownTags::DateTimeString, QStringLiteral("yesterday"))));
    }

    void framesSurviveAnySplitOfTheStream()
    {
        const QCborMap first{{QStringLiteral("op"), QStringLiteral("hello")}};
        const QCborMap second{{QStringLiteral("id"), 7}, {QStringLiteral("data"), QStringLiteral("ёжик")}};
        const QByteArray stream = encodeFrame(first) + encodeFrame(second);
        QCOMPARE(qFromBigEndian<quint32>(stream.constData()), quint32(first.toCborValue().toCbor().size()));

        FrameDecoder decoder;
        QList<QCborMap> frames;
        for (char byte : stream) { // one byte at a time: the worst split
            decoder.append(QByteArray(1, byte));
            while (auto f = decoder.next())
                frames << *f;
        }
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0), first);
        QCOMPARE(frames.at(1), second);
        QVERIFY(!decoder.next());
    }

    // Large frames are handed over in the buffer they arrived in; small ones, and the start of the
    // next frame that arrived with a large one, are copied. Every frame comes out whole, whatever
    // pieces the stream arrives in.
    void largeAndSmallFramesSurviveAnySplit_data()
    {
        QTest::addColumn<int>("piece");
        for (int piece : {1, 7, 4096, 65536, 70000, 1 << 20})
            QTest::addRow("%d bytes at a time", piece) << piece;
    }

    void largeAndSmallFramesSurviveAnySplit()
    {
        QFETCH(int, piece);
        const QList<QCborMap> sent{{{QStringLiteral("big"), QString(40000, QChar(u'ж'))}},
                                   {{QStringLiteral("id"), 7}},
                                   {{QStringLiteral("big"), QString(70000, QChar(u'z'))}},
                                   {{QStringLiteral("big"), QString(65536, QChar(u'q'))}},
                                   {{QStringLiteral("id"), 8}}};
        QByteArray stream;
        for (const QCborMap &m : sent)
            stream += encodeFrame(m);
        FrameDecoder decoder;
        QList<QCborMap> frames;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            const QByteArray bytes = stream.mid(at, piece);
            char *room = decoder.prepare(bytes.size()); // as a socket read fills it
            std::memcpy(room, bytes.constData(), size_t(bytes.size()));
            decoder.commit(bytes.size());
            while (auto f = decoder.next())
                frames << *f;
        }
        QCOMPARE(frames, sent);
        QVERIFY(!decoder.next());
    }

    void badFrames_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("array instead of map") << QCborValue(QCborArray{1, 2}).toCbor();
        QTest::newRow("text instead of map") << QCborValue(QStringLiteral("hello")).toCbor();
        QTest::newRow("truncated CBOR") << QCborValue(QCborMap{{QStringLiteral("op"), QStringLiteral("open")}}).toCbor().left(4);
        QTest::newRow("two items") << QCborValue(QCborMap{}).toCbor() + QCborValue(QCborMap{}).toCbor();
        QTest::newRow("garbage") << QByteArray("\xff\xff\xff\xff", 4);
        // A key given twice would be read as its first entry; an integer beyond 64 signed bits as a
        // wrapped or rounded value. Both are malformed, at any depth.
        QTest::newRow("a key twice") << rawMap({{"op", cborItem(QStringLiteral("request"))}, {"id", cborItem(1)}, {"op", cborItem(QStringLiteral("apply"))}});
        QTest::newRow("a key twice in a nested map")
            << rawMap({{"op", cborItem(QStringLiteral("apply"))},
                       {"delta", QByteArray("\x81", 1) + rawMap({{"kind", cborItem(QStringLiteral("insert"))}, {"new", rawMap({{"a", cborItem(1)}, {"a", cborItem(2)}})}})}});
        QByteArray textKeyInChunks("\x7f\x61o\x61p\xff", 6); // "op" as an indefinite text
        QTest::newRow("a key twice, spelt two ways") << rawMap({{"op", cborItem(QStringLiteral("request"))}}).replace(0, 1, "\xa2") + textKeyInChunks + cborItem(1);
        QTest::newRow("id of -2^64") << rawMap({{"op", cborItem(QStringLiteral("request"))}, {"id", QByteArray("\x3b\xff\xff\xff\xff\xff\xff\xff\xff", 9)}});
        QTest::newRow("integer below -2^63") << rawMap({{"id", QByteArray("\x3b\x80\x00\x00\x00\x00\x00\x00\x00", 9)}});
        QTest::newRow("integer above 2^63 - 1") << rawMap({{"data", QByteArray("\x1b\x80\x00\x00\x00\x00\x00\x00\x00", 9)}});
    }

    void badFrames()
    {
        // A frame of the right size that holds no single map is refused, and the stream goes on.
        QFETCH(QByteArray, body);
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(body.size()), header.data());
        FrameDecoder decoder;
        const QCborMap good{{QStringLiteral("op"), QStringLiteral("request")}};
        decoder.append(header + body + encodeFrame(good));
        try {
            decoder.next();
            QFAIL("the bad frame was accepted");
        } catch (const FrameError &e) {
            QVERIFY(!e.streamLost());
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(decoder.next().value_or(QCborMap()), good);
    }

    void oversizedFrameIsRefusedFromItsHeader()
    {
        FrameDecoder decoder;
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(MaxFrameSize + 1, header.data());
        decoder.append(header);
        try {
            decoder.next();
            QFAIL("an oversized frame was accepted");
        } catch (const FrameError &e) {
            QVERIFY(e.streamLost());
            QVERIFY(e.message().contains(QLatin1String("exceeds")));
        }
        // Exactly the limit is still a frame: it only waits for its bytes.
        FrameDecoder atLimit;
        qToBigEndian<quint32>(MaxFrameSize, header.data());
        atLimit.append(header);
        QVERIFY(!atLimit.next());
        QCOMPARE(atLimit.missingBytes(), qint64(MaxFrameSize));

        // A decoder with a lower limit (a connection before its hello) refuses a frame above it.
        FrameDecoder small;
        small.setLimit(1000);
        qToBigEndian<quint32>(1001, header.data());
        small.append(header);
        QVERIFY_THROWS_EXCEPTION(FrameError, small.next());
    }

    // A frame that is not kept passes without its body: the frames around it are read as ever, and
    // of it only its first bytes come out, once the whole of it has passed, whichever way the stream
    // is cut and whenever the decoder is told to drop it.
    void droppedFramesPassWithoutTheirBody_data()
    {
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<int>("sentBeforeDrop"); // bytes of the stream the decoder had when told
        QTest::addColumn<int>("piece");          // the stream arrives in pieces of this size
        QTest::newRow("told at its header, large pieces") << 300000 << 40 << 65536;
        QTest::newRow("told at its header, small pieces") << 300000 << 40 << 7;
        QTest::newRow("told half-way") << 300000 << 150000 << 65536;
        QTest::newRow("told once it is all there") << 300000 << 300100 << 100000;
        QTest::newRow("told before the kept bytes are there") << 300000 << 30 << 3;
        QTest::newRow("a frame shorter than what is kept") << 20 << 30 << 5;
    }

    void droppedFramesPassWithoutTheirBody()
    {
        QFETCH(int, bodySize);
        QFETCH(int, sentBeforeDrop);
        QFETCH(int, piece);
        constexpr qsizetype Keep = 64;
        const QCborMap before{{QStringLiteral("id"), 1}};
        const QCborMap after{{QStringLiteral("id"), 3}, {QStringLiteral("data"), QStringLiteral("ёж")}};
        const QByteArray head = encodeFrame(before);
        QByteArray dropped(4 + bodySize, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(bodySize), dropped.data());
        for (int i = 0; i < bodySize; ++i)
            dropped[4 + i] = char('a' + i % 26);
        const QByteArray stream = head + dropped + encodeFrame(after);

        FrameDecoder decoder;
        QList<QByteArray> bodies;
        const auto drain = [&] {
            while (auto body = decoder.nextBody())
                bodies << *body;
        };
        const qsizetype first = head.size() + sentBeforeDrop;
        decoder.append(stream.left(first));
        QCOMPARE(decoder.nextBody().value_or(QByteArray()), before.toCborValue().toCbor());
        QCOMPARE(decoder.pendingLength(), qint64(bodySize));
        decoder.dropFrame(Keep);
        QVERIFY(decoder.dropping() || sentBeforeDrop >= bodySize + 4 || bodySize <= Keep);
        drain();
        for (qsizetype at = first; at < stream.size(); at += piece) {
            decoder.append(stream.mid(at, piece));
            drain();
        }
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies.at(0), dropped.mid(4, Keep));
        QCOMPARE(decodeFrameBody(bodies.at(1)), after);
        QVERIFY(!decoder.dropping());
    }

    // A large frame leaves the decoder whole in the buffer it was received into, room for it made
    // once its length is known; what came after it stays for the next frame.
    void largeFramesAreHandedOverWhole()
    {
        const QCborMap large{{QStringLiteral("id"), 1}, {QStringLiteral("data"), QString(400000, QChar(u'ы'))}};
        const QCborMap small{{QStringLiteral("id"), 2}};
        const QByteArray stream = encodeFrame(large) + encodeFrame(small);
        FrameDecoder decoder;
        decoder.append(stream.left(10));
        decoder.reserveFrame();
        decoder.append(stream.mid(10, 500000));
        QVERIFY(!decoder.nextBody());
        decoder.append(stream.mid(500010));
        const std::optional<QByteArray> body = decoder.nextBody();
        QVERIFY(body);
        QCOMPARE(decodeFrameBody(*body), large);
        QCOMPARE(decoder.next().value_or(QCborMap()), small);
        QVERIFY(!decoder.next());
        QCOMPARE(decoder.pendingLength(), qint64(-1));
    }

    // A request refused before it is read is answered under its id, read from its first bytes.
    void requestIdsAreSeenInTheFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<qint64>("id"); // -1: none to be seen
        const QByteArray apply = applyRequest(77, QStringLiteral("provSales"), 0, {}).toCborValue().toCbor();
        QTest::newRow("id first") << apply.left(16) << qint64(77);
        QTest::newRow("id after another key")
            << rawMap({{"op", cborItem(QStringLiteral("request"))}, {"id", cborItem(-5)}, {"data", cborItem(QString(500, u'x'))}}).left(32)
            << qint64(-5);
        QTest::newRow("cut before the id") << apply.left(4) << qint64(-1);
        QTest::newRow("cut inside a key before it")
            << rawMap({{"provider", cborItem(QStringLiteral("provSales"))}, {"id", cborItem(3)}}).left(12) << qint64(-1);
        QTest::newRow("id not an integer") << rawMap({{"id", cborItem(QStringLiteral("5"))}}) << qint64(-1);
        QTest::newRow("not a map") << cborItem(5) << qint64(-1);
    }

    void requestIdsAreSeenInTheFirstBytes()
    {
        QFETCH(QByteArray, start);
        QFETCH(qint64, id);
        QCOMPARE(peekRequestId(start).value_or(-1), id);
    }

    // A read that first looks for bytes without blocking still gets what comes later, hears the peer
    // close and times out as a blocking read does.
    void spinningReadsEndAsBlockingReads_data()
    {
        QTest::addColumn<int>("spinUs");
        QTest::addColumn<int>("sendAfterMs"); // -1: nothing is sent; -2: the peer closes
        QTest::addColumn<qint64>("result");    // what the read returns
        QTest::newRow("bytes there at once") << 100 << 0 << qint64(5);
        QTest::newRow("bytes after the spin") << 100 << 30 << qint64(5);
        QTest::newRow("bytes after a read that does not spin") << 0 << 30 << qint64(5);
        QTest::newRow("the peer closes") << 100 << -2 << qint64(0);
        QTest::newRow("nothing comes") << 100 << -1 << qint64(-1);
    }

    void spinningReadsEndAsBlockingReads()
    {
        QFETCH(int, spinUs);
        QFETCH(int, sendAfterMs);
        QFETCH(qint64, result);
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        const timeval wait = {0, 200 * 1000}; // a blocking read gives up after 200 ms, as a session's does
        ::setsockopt(pair[0], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::thread peer([&] {
            if (sendAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(sendAfterMs));
                [[maybe_unused]] const ssize_t sent = ::send(pair[1], "hello", 5, MSG_NOSIGNAL);
            } else if (sendAfterMs == -2) {
                ::shutdown(pair[1], SHUT_WR);
            }
        });
        FrameDecoder decoder;
        const qint64 n = receiveFrameBytes(pair[0], decoder, std::chrono::microseconds(spinUs));
        const int error = errno;
        peer.join();
        ::close(pair[0]);
        ::close(pair[1]);
        QCOMPARE(n, result);
        if (n < 0)
            QVERIFY(error == EAGAIN || error == EWOULDBLOCK);
        // What was read went to the decoder: "hell" is the header of a frame it now waits for.
        QCOMPARE(decoder.pendingLength(), n == 5 ? qint64(0x68656c6c) : qint64(-1));
    }

    void extremeIntegersStillRead()
    {
        const QCborMap limits{{QStringLiteral("low"), std::numeric_limits<qint64>::min()},
                              {QStringLiteral("high"), std::numeric_limits<qint64>::max()}};
        FrameDecoder decoder;
        decoder.append(encodeFrame(limits));
        QCOMPARE(decoder.next().value_or(QCborMap()), limits);
    }

    // An error reply quotes what a request held only in part, so that it always fits a frame,
    // however large the request was; it is cut on a whole character.
    void errorRepliesStayShort()
    {
        const QString huge = QString(40 * 1024 * 1024, QChar(u'ж')) + QStringLiteral("end");
        const QByteArray frame = encodeFrame(errorReply(1, QLatin1String(errorclass::Protocol), huge));
        QVERIFY(frame.size() < 8192);
        const Reply r = readReply(decodeFrameBody(frame.mid(4)), QStringLiteral("request"));
        QVERIFY(r.errorMessage.startsWith(QStringLiteral("жжж")));
        QVERIFY(r.errorMessage.endsWith(QStringLiteral("...")));
        const QString pairs = QString::fromUtf8("\xf0\x9f\x98\x80").repeated(100); // surrogate pairs
        QCOMPARE(excerpt(pairs, 8), pairs.left(4) + QStringLiteral("..."));
        QCOMPARE(excerpt(pairs, 9), pairs.left(6) + QStringLiteral("..."));
        QCOMPARE(excerpt(QStringLiteral("short")), QStringLiteral("short"));
    }

    void requestsRoundTrip()
    {
        const QVariantList params{5, QStringLiteral("%мол%"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), QVariant()};
        Request open = readRequest(openRequest(3, QStringLiteral("provFind"), QStringLiteral("select 1"), params));
        QCOMPARE(open.op, QStringLiteral("open"));
        QCOMPARE(open.id, 3);
        QCOMPARE(open.provider, QStringLiteral("provFind"));
        QCOMPARE(open.sql, QStringLiteral("select 1"));
        QCOMPARE(open.params.size(), 4);
        QCOMPARE(open.params.at(1).toString(), QStringLiteral("%мол%"));
        QCOMPARE(open.params.at(2).toDateTime(), params.at(2).toDateTime());
        QVERIFY(!open.params.at(3).isValid());

        QCOMPARE(readRequest(executeRequest(4, QStringLiteral("provExecute"), QStringLiteral("delete"), {})).op,
                 QStringLiteral("execute"));

        DeltaRecord modify{DeltaRecord::Modify, {{QStringLiteral("idoper"), 9}, {QStringLiteral("amount"), 1.0}},
                           {{QStringLiteral("amount"), 2.5}}};
        DeltaRecord insert{DeltaRecord::Insert, {}, {{QStringLiteral("idoper"), -1}, {QStringLiteral("done"), false}}};
        const Request apply = readRequest(applyRequest(5, QStringLiteral("provDetails"), 0, {modify, insert}));
        QCOMPARE(apply.maxErrors, 0);
        QCOMPARE(apply.delta.size(), 2);
        QCOMPARE(apply.delta.at(0).kind, DeltaRecord::Modify);
        QCOMPARE(apply.delta.at(0).oldValues.value(QStringLiteral("idoper")).toInt(), 9);
        QCOMPARE(apply.delta.at(0).newValues.value(QStringLiteral("amount")).toDouble(), 2.5);
        QCOMPARE(apply.delta.at(1).kind, DeltaRecord::Insert);
        QCOMPARE(apply.delta.at(1).newValues.value(QStringLiteral("done")), QVariant(false));

        const Request hello = readRequest(helloRequest());
        QCOMPARE(hello.server, QStringLiteral("dalsrv.DalSrvr"));
        QCOMPARE(hello.version, ProtocolVersion);
        const Request check = readRequest(dataRequest(6, QStringLiteral("provPerson"), QString()));
        QCOMPARE(check.provider, QStringLiteral("provPerson"));
        QCOMPARE(check.data.toString(), QString());
    }

    // The connection check written straight on bytes: the same bytes as through a CBOR map, and read
    // back to the same value and type by both readers.
    void dataMessagesAreTheSameBytes_data() { valueRoundTrip_data(); }

    void dataMessagesAreTheSameBytes()
    {
        QFETCH(QVariant, value);
        const QByteArray request = dataRequestFrame(7, QStringLiteral("provPerson"), value);
        QCOMPARE(request, encodeFrame(dataRequest(7, QStringLiteral("provPerson"), value)));
        const QByteArray reply = dataReplyFrame(7, value);
        QCOMPARE(reply, encodeFrame(dataReply(7, value)));

        const std::optional<Request> simple = readSimpleRequest(request.mid(4));
        QVERIFY(simple);
        const Request general = readRequest(decodeFrameBody(request.mid(4)));
        QCOMPARE(simple->op, general.op);
        QCOMPARE(simple->id, 7);
        QCOMPARE(simple->provider, QStringLiteral("provPerson"));
        QCOMPARE(general.provider, QStringLiteral("provPerson"));
        const std::optional<Reply> simpleReply = readSimpleReply(reply.mid(4), QStringLiteral("request"));
        QVERIFY(simpleReply);
        QVERIFY(simpleReply->ok);
        QCOMPARE(simpleReply->id, 7);
        for (const QVariant &read : {simple->data, simpleReply->data}) {
            QCOMPARE(read.metaType(), general.data.metaType());
            QCOMPARE(read, general.data);
            if (read.metaType().id() == QMetaType::QDateTime)
                QCOMPARE(read.toDateTime().timeSpec(), Qt::LocalTime);
        }
    }

    // The simple readers give what the general path gives, or leave the message to it.
    void simpleReadersAgreeWithTheGeneralPath_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("simple"); // read by the simple reader
        const auto body = [](const QCborMap &m) { return m.toCborValue().toCbor(); };
        const QVariantList params{5, QStringLiteral("%Ёлка%"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), QVariant(),
                                  true, -0.5};
        QTest::newRow("open with every kind of parameter")
            << body(openRequest(3, QStringLiteral("provFind"), QStringLiteral("select 1"), params)) << true;
        QTest::newRow("execute without parameters")
            << body(QCborMap{{QStringLiteral("id"), 4}, {QStringLiteral("op"), QStringLiteral("execute")},
                             {QStringLiteral("provider"), QStringLiteral("provExecute")}, {QStringLiteral("sql"), QStringLiteral("delete")}})
            << true;
        QTest::newRow("hello") << body(helloRequest()) << true;
        QTest::newRow("request naming a provider")
            << body(QCborMap{{QStringLiteral("id"), 6}, {QStringLiteral("op"), QStringLiteral("request")},
                             {QStringLiteral("provider"), QStringLiteral("provSales")}})
            << true;
        QTest::newRow("apply") << body(applyRequest(5, QStringLiteral("provDetails"), -1,
                                                    {{DeltaRecord::Delete, {{QStringLiteral("idoper"), 9}}, {}},
                                                     {DeltaRecord::Insert, {}, {{QStringLiteral("price"), 2.5}}}}))
                               << true;
        QByteArray indefiniteDelta = body(applyRequest(5, QStringLiteral("provDetails"), 0, {}));
        indefiniteDelta.replace(indefiniteDelta.size() - 1, 1, QByteArray("\x9f\xff", 2)); // [] ended by a break
        QTest::newRow("apply with a delta of unknown length") << indefiniteDelta << false;
        QTest::newRow("id as text")
            << body(QCborMap{{QStringLiteral("id"), QStringLiteral("6")}, {QStringLiteral("op"), QStringLiteral("request")}}) << false;
        QTest::newRow("sql missing")
            << body(QCborMap{{QStringLiteral("id"), 6}, {QStringLiteral("op"), QStringLiteral("open")},
                             {QStringLiteral("provider"), QStringLiteral("provSales")}})
            << false;
        QTest::newRow("unknown key")
            << body(QCborMap{{QStringLiteral("id"), 6}, {QStringLiteral("op"), QStringLiteral("request")}, {QStringLiteral("x"), 1}})
            << false;
        // {"id":1,"op":"request","id":2}: a key given twice
        QTest::newRow("repeated key") << QByteArray::fromHex("a362696401626f7067726571756573746269640" "2") << false;
        QTest::newRow("trailing bytes") << body(dataRequest(6, QStringLiteral("provPerson"), 1)) + QByteArray(1, '\0') << false;
        QTest::newRow("bytes value") << body(QCborMap{{QStringLiteral("id"), 6}, {QStringLiteral("op"), QStringLiteral("request")},
                                                      {QStringLiteral("data"), QCborValue(QByteArray("b"))}})
                                     << false;
    }

    void simpleReadersAgreeWithTheGeneralPath()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, simple);
        const std::optional<Request> read = readSimpleRequest(body);
        QCOMPARE(read.has_value(), simple);
        if (!simple)
            return;
        const Request general = readRequest(decodeFrameBody(body));
        QCOMPARE(read->op, general.op);
        QCOMPARE(read->id, general.id);
        QCOMPARE(read->server, general.server);
        QCOMPARE(read->version, general.version);
        QCOMPARE(read->provider, general.provider);
        QCOMPARE(read->sql, general.sql);
        QCOMPARE(read->params.size(), general.params.size());
        for (qsizetype i = 0; i < read->params.size(); ++i) {
            QCOMPARE(read->params.at(i).metaType(), general.params.at(i).metaType());
            QCOMPARE(read->params.at(i), general.params.at(i));
        }
        QCOMPARE(read->maxErrors, general.maxErrors);
        QCOMPARE(deltaOf(*read), deltaOf(general));
    }

    // The records of a delta read straight from the frame are those the tree path reads, every kind
    // of value kept with its type; what the tree path ignores is ignored alike.
    void deltaRecordsReadFromBytesAgreeWithTheTree()
    {
        const QList<DeltaRecord> delta{
            {DeltaRecord::Modify, {{QStringLiteral("idoper"), 9}, {QStringLiteral("amount"), 1.0}, {QStringLiteral("mark"), QVariant()}},
             {{QStringLiteral("amount"), 2.5}, {QStringLiteral("mark"), QStringLiteral("Ёлка")}}},
            {DeltaRecord::Insert, {}, {{QStringLiteral("idoper"), -1}, {QStringLiteral("done"), false},
                                        {QStringLiteral("saletime"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6))}}},
            {DeltaRecord::Delete, {{QStringLiteral("idoper"), 7}}, {}},
        };
        const QByteArray body = applyRequest(5, QStringLiteral("provDetails"), 2, delta).toCborValue().toCbor();
        const std::optional<Request> simple = readSimpleRequest(body);
        QVERIFY(simple);
        QVERIFY(simple->delta.isEmpty()); // left in the frame
        QVERIFY(simple->deltaPos > 0);
        QCOMPARE(simple->maxErrors, 2);
        QCOMPARE(deltaOf(*simple), deltaOf(readRequest(decodeFrameBody(body))));
        const QList<DeltaRecord> read = deltaOf(*simple);
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(1).newValues.value(QStringLiteral("saletime")).toDateTime(), delta.at(1).newValues.value(QStringLiteral("saletime")).toDateTime());
        QCOMPARE(read.at(1).newValues.value(QStringLiteral("idoper")).metaType().id(), QMetaType::LongLong);
        QCOMPARE(read.at(0).newValues.value(QStringLiteral("mark")).toString(), QStringLiteral("Ёлка"));

        // A key of no meaning in a record (another name, a key that is no text) is passed over.
        const QByteArray odd = rawMap({{"id", cborItem(5)}, {"op", cborItem(QStringLiteral("apply"))},
                                       {"provider", cborItem(QStringLiteral("provSales"))}, {"max_errors", cborItem(0)},
                                       {"delta", QByteArray("\x81", 1) + QByteArray("\xa3", 1) + cborItem(QStringLiteral("kind"))
                                                     + cborItem(QStringLiteral("delete")) + cborItem(QStringLiteral("note"))
                                                     + cborItem(1) + cborItem(7) + cborItem(8)}});
        QCOMPARE(deltaOf(readSimpleRequest(odd).value()), deltaOf(readRequest(decodeFrameBody(odd))));
    }

    // A malformed record is refused by both readers, wherever it stands in the delta.
    void malformedDeltaRecordsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("not a map") << cborItem(5);
        QTest::newRow("no kind") << rawMap({{"old", rawMap({{"idsl", cborItem(1)}})}});
        QTest::newRow("kind not text") << rawMap({{"kind", cborItem(1)}});
        QTest::newRow("unknown kind") << rawMap({{"kind", cborItem(QStringLiteral("upsert"))}});
        QTest::newRow("old not a map") << rawMap({{"kind", cborItem(QStringLiteral("delete"))}, {"old", cborItem(1)}});
        QTest::newRow("new not a map") << rawMap({{"kind", cborItem(QStringLiteral("insert"))}, {"new", cborItem(QStringLiteral("x"))}});
        QTest::newRow("a value's name not text")
            << rawMap({{"kind", cborItem(QStringLiteral("insert"))}, {"new", QByteArray("\xa1", 1) + cborItem(1) + cborItem(2)}});
        QTest::newRow("a value of bytes")
            << rawMap({{"kind", cborItem(QStringLiteral("insert"))}, {"new", rawMap({{"mark", cborItem(QByteArray("b"))}})}});
    }

    void malformedDeltaRecordsAreRefused()
    {
        QFETCH(QByteArray, record);
        const QByteArray good = rawMap({{"kind", cborItem(QStringLiteral("delete"))}, {"old", rawMap({{"idsl", cborItem(1)}})}});
        const QByteArray body = rawMap({{"id", cborItem(5)}, {"op", cborItem(QStringLiteral("apply"))},
                                        {"provider", cborItem(QStringLiteral("provSales"))}, {"max_errors", cborItem(-1)},
                                        {"delta", QByteArray("\x83", 1) + good + record + good}});
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readRequest(decodeFrameBody(body)));
        const std::optional<Request> simple = readSimpleRequest(body);
        QVERIFY(simple);
        DeltaReader reader = DeltaReader::of(*simple);
        QCOMPARE(reader.count(), 3);
        DeltaRecord first;
        QVERIFY(reader.next(first));
        QCOMPARE(first.oldValues.value(QStringLiteral("idsl")), QVariant(qint64(1)));
        DeltaRecord second;
        QVERIFY_THROWS_EXCEPTION(ProtocolError, reader.next(second));
    }

    void simpleRepliesAgreeWithTheGeneralPath()
    {
        const auto body = [](const QCborMap &m) { return m.toCborValue().toCbor(); };
        const std::optional<Reply> executed = readSimpleReply(body(executeReply(4, 12)), QStringLiteral("execute"));
        QVERIFY(executed);
        QCOMPARE(executed->id, 4);
        QCOMPARE(executed->rowsAffected, 12);
        const std::optional<Reply> hello = readSimpleReply(body(helloReply()), QStringLiteral("hello"));
        QVERIFY(hello);
        QCOMPARE(hello->server, QStringLiteral("dalsrv.DalSrvr"));
        QCOMPARE(hello->version, ProtocolVersion);
        // Error replies, replies of other operations and replies missing their key go the general way.
        QVERIFY(!readSimpleReply(body(errorReply(4, QStringLiteral("ExecutionError"), QStringLiteral("нет"))),
                                 QStringLiteral("execute")));
        QVERIFY(!readSimpleReply(body(applyReply(4, 0, {}, {})), QStringLiteral("apply")));
        QVERIFY(!readSimpleReply(body(dataReply(4, 1)), QStringLiteral("execute")));
    }

    void malformedRequestsNameTheKey_data()
    {
        QTest::addColumn<QCborMap>("message");
        QTest::addColumn<QString>("key");
        QTest::newRow("no op") << QCborMap{{QStringLiteral("id"), 1}} << "op";
        QTest::newRow("no id") << QCborMap{{QStringLiteral("op"), QStringLiteral("open")}} << "id";
        QTest::newRow("sql not text") << QCborMap{{QStringLiteral("op"), QStringLiteral("open")}, {QStringLiteral("id"), 1},
                                                  {QStringLiteral("provider"), QStringLiteral("provSelect")}, {QStringLiteral("sql"), 5}}
                                      << "sql";
        QTest::newRow("delta not array")
            << QCborMap{{QStringLiteral("op"), QStringLiteral("apply")}, {QStringLiteral("id"), 1},
                        {QStringLiteral("provider"), QStringLiteral("provSales")}, {QStringLiteral("max_errors"), 0},
                        {QStringLiteral("delta"), QStringLiteral("x")}}
            << "delta";
    }

    void malformedRequestsNameTheKey()
    {
        QFETCH(QCborMap, message);
        QFETCH(QString, key);
        try {
            readRequest(message);
            QFAIL("accepted");
        } catch (const ProtocolError &e) {
            QVERIFY2(e.message().contains(QLatin1Char('"') + key + QLatin1Char('"')), qPrintable(e.message()));
        }
    }

    void repliesRoundTrip()
    {
        const QList<FieldInfo> fields{{QStringLiteral("idgoods"), FieldType::Integer, 0},
                                      {QStringLiteral("mark"), FieldType::String, 255},
                                      {QStringLiteral("done"), FieldType::Boolean, 0}};
        const Reply open = readReply(openReply(8, fields, {{1, QStringLiteral("Хлеб"), true}, {2, QVariant(), false}}),
                                     QStringLiteral("open"));
        QVERIFY(open.ok);
        QCOMPARE(open.id, 8);
        QCOMPARE(open.fields.size(), 3);
        QCOMPARE(open.fields.at(1).size, 255);
        QCOMPARE(open.fields.at(2).type, FieldType::Boolean);
        QCOMPARE(open.rows.size(), 2);
        QVERIFY(!open.rows.at(1).at(1).isValid());

        const Reply applied = readReply(applyReply(9, 1, {QStringLiteral("changed")}, {2}), QStringLiteral("apply"));
        QCOMPARE(applied.errors, 1);
        QCOMPARE(applied.messages, QStringList{QStringLiteral("changed")});
        QCOMPARE(applied.failed, QList<int>{2});
        QVERIFY(applied.keys.isEmpty());

        // The keys the server gave inserted records, one per record; a reply of old names none.
        const Reply keyed = readReply(applyReply(9, 0, {}, {}, {QVariant(41), QVariant(), QVariant(43)}), QStringLiteral("apply"));
        QCOMPARE(keyed.keys, (QVariantList{qint64(41), QVariant(), qint64(43)}));
        QCborMap old = applyReply(9, 0, {}, {});
        old.remove(QStringLiteral("keys"));
        QVERIFY(readReply(old, QStringLiteral("apply")).keys.isEmpty());

        const Reply error = readReply(errorReply(10, QLatin1String(errorclass::UnknownProvider), QStringLiteral("no")),
                                      QStringLiteral("open"));
        QVERIFY(!error.ok);
        QCOMPARE(error.errorClass, QStringLiteral("UnknownProvider"));
        QCOMPARE(error.errorMessage, QStringLiteral("no"));

        // A row that does not match the field list is a broken reply, not a short row.
        QCborMap broken = openReply(11, fields, {});
        broken.insert(QStringLiteral("rows"), QCborArray{QCborArray{1}});
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readReply(broken, QStringLiteral("open")));
    }

    // However many records of an apply fail, its reply fits a frame: the messages of the first errors
    // are listed and all are counted, every failed record is named. So a kept apply is never
    // answered with a frame too large to send.
    void applyRepliesFitAFrameWhateverTheErrors()
    {
        const int errors = 20000;
        const QString message = QString(1990, QChar(u'ж')); // 4 kB a message: 80 MB of them in all
        QStringList messages;
        QList<int> failed;
        QList<std::optional<qint64>> keys;
        for (int i = 0; i < errors; ++i) {
            messages << message;
            failed << 2 * i;
            keys << std::nullopt << std::optional<qint64>(1000000 + i);
        }
        const QVariantList keyValues = [&] {
            QVariantList v;
            for (const auto &k : keys)
                v << (k ? QVariant(*k) : QVariant());
            return v;
        }();
        const QList<QByteArray> frames{encodeFrame(applyReply(3, errors, messages, failed, keyValues)),
                                       applyReplyFrame(3, errors, messages, failed, keys)};
        for (const QByteArray &frame : frames) {
            const Reply r = readReply(decodeFrameBody(frame.mid(4)), QStringLiteral("apply"));
            QVERIFY(r.ok);
            QCOMPARE(r.errors, errors);
            QVERIFY(!r.messages.isEmpty() && r.messages.size() < errors);
            QCOMPARE(r.messages.first(), message);
            QCOMPARE(r.failed, failed);
            QCOMPARE(r.keys, keyValues);
        }
        QCOMPARE(frames.at(1), frames.at(0));
    }

    // The apply reply written as a stream is the reply written as a map, byte for byte.
    void applyReplyFramesAreTheSameBytes()
    {
        const QStringList messages{QStringLiteral("Record changed by another user"), QString(3000, QChar(u'x'))};
        QCOMPARE(applyReplyFrame(9, 2, messages, {1, 40000}, {std::optional<qint64>(5), std::nullopt, std::nullopt}),
                 encodeFrame(applyReply(9, 2, messages, {1, 40000}, {qint64(5), QVariant(), QVariant()})));
        QCOMPARE(applyReplyFrame(-4, 0, {}, {}, {}), encodeFrame(applyReply(-4, 0, {}, {}, {})));
    }

    // The provider's key travels as an optional "key" in a field's map; a field without it is the
    // map of old, and a reply without it reads as no key at all.
    void fieldsCarryTheKeyFlag()
    {
        const QList<FieldInfo> fields{{QStringLiteral("idsl"), FieldType::Integer, 0, true},
                                      {QStringLiteral("note"), FieldType::String, 20, false}};
        const QByteArray body = openReplyFrame(5, fields, {{1, QStringLiteral("утро")}}).mid(4);
        for (const Reply &r : {readOpenReply(body), readReply(decodeFrameBody(body), QStringLiteral("open")),
                               readReply(openReply(5, fields, {}), QStringLiteral("open"))}) {
            QCOMPARE(r.fields.size(), 2);
            QVERIFY(r.fields.at(0).key);
            QVERIFY(!r.fields.at(1).key);
            QCOMPARE(r.fields.at(1).size, 20);
        }
        const QCborArray sent = decodeFrameBody(body).value(QStringLiteral("fields")).toArray();
        QCOMPARE(sent.at(0).toMap().value(QStringLiteral("key")), QCborValue(true));
        QCOMPARE(sent.at(1).toMap().keys(), (QList<QCborValue>{QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("size")}));

        QCborMap old = openReply(6, fields, {});
        QCborArray oldFields;
        for (const QCborValue &f : old.value(QStringLiteral("fields")).toArray()) {
            QCborMap m = f.toMap();
            m.remove(QStringLiteral("key"));
            oldFields.append(m);
        }
        old.insert(QStringLiteral("fields"), oldFields);
        const Reply withoutKeys = readReply(old, QStringLiteral("open"));
        QCOMPARE(withoutKeys.fields.size(), 2);
        QVERIFY(!withoutKeys.fields.at(0).key);
        QCOMPARE(withoutKeys.fields.at(0).name, QStringLiteral("idsl"));

        QCborMap mistyped = openReply(7, fields, {});
        QCborArray mistypedFields = mistyped.value(QStringLiteral("fields")).toArray();
        QCborMap first = mistypedFields.at(0).toMap();
        first.insert(QStringLiteral("key"), 1);
        mistypedFields[0] = first;
        mistyped.insert(QStringLiteral("fields"), mistypedFields);
        try {
            readReply(mistyped, QStringLiteral("open"));
            QFAIL("a key flag that is no Boolean was read");
        } catch (const ProtocolError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("\"key\"")), qPrintable(e.message()));
        }
    }

    void openReplyFramesCarryEveryKindOfValue()
    {
        const QList<FieldInfo> fields{{QStringLiteral("i"), FieldType::Integer, 0}, {QStringLiteral("f"), FieldType::Float, 0},
                                      {QStringLiteral("s"), FieldType::String, 40}, {QStringLiteral("b"), FieldType::Boolean, 0},
                                      {QStringLiteral("d"), FieldType::DateTime, 0}};
        const QDateTime when(QDate(2026, 3, 5), QTime(10, 1, 2, 3));
        QList<QVariantList> rows;
        const qint64 integers[] = {0, 23, 24, 255, 256, 65535, 65536, -1, -24, -25, -4294967297LL,
                                   std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
        for (qint64 i : integers)
            rows.append({i, double(i) / 3, QString(int(i & 7) * 10, QChar(0x0416)), i % 2 == 0, when.addSecs(i % 1000)});
        rows.append({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
        rows.append({1, 0.1, QString(), false, when});
        const QByteArray frame = openReplyFrame(12, fields, rows);
        const Reply r = readOpenReply(frame.mid(4));
        QVERIFY(r.ok);
        QCOMPARE(r.id, 12);
        QCOMPARE(r.fields.size(), 5);
        const QList<QVariantList> decoded = encodedRows(r);
        QCOMPARE(decoded.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            for (int c = 0; c < 5; ++c) {
                const QVariant &want = rows.at(i).at(c);
                const QVariant &got = decoded.at(i).at(c);
                if (c == 4 && want.isValid())
                    QCOMPARE(got.toDateTime(), want.toDateTime());
                else if (c == 0 && want.isValid())
                    QCOMPARE(got.toLongLong(), want.toLongLong());
                else
                    QCOMPARE(got, want);
            }
        // The generic reader reads the same frame the same way.
        QCOMPARE(readReply(decodeFrameBody(frame.mid(4)), QStringLiteral("open")).rows, decoded);
    }

    void openRepliesFromOtherWritersAreRead()
    {
        // Indefinite lengths and the rows before the fields, as another CBOR writer may send them.
        QByteArray body;
        QCborStreamWriter w(&body);
        w.startMap();
        w.append(QLatin1String("id"));
        w.append(3);
        w.append(QLatin1String("ok"));
        w.append(true);
        w.append(QLatin1String("rows")); // before the fields
        w.startArray();
        w.startArray();
        w.append(QLatin1String("x"));
        w.appendTextString("\xd0\x81\xd0\xb6", 4); // "Ёж"
        w.endArray();
        w.endArray();
        w.append(QLatin1String("fields"));
        w.startArray(2);
        for (const char *name : {"a", "b"})
            QCborMap{{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("type"), QStringLiteral("string")}}
                .toCborValue()
                .toCbor(w);
        w.endArray();
        w.endMap();
        const QList<QVariantList> rows = encodedRows(readOpenReply(body));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toString(), QStringLiteral("x"));
        QCOMPARE(rows.at(0).at(1).toString(), QStringLiteral("Ёж"));
    }

    // The rows end the frames our server writes, after everything a reader needs, so a reader that
    // checks the rows as it loads them reads the frame once; rows elsewhere are walked first.
    void openHeadLeavesTrailingRowsToTheirReader()
    {
        const QList<FieldInfo> fields{{QStringLiteral("i"), FieldType::Integer, 0}, {QStringLiteral("s"), FieldType::String, 0}};
        const QByteArray body = openReplyFrame(1, fields, {{1, QStringLiteral("Хлеб")}, {2, QStringLiteral("Сыр")}}).mid(4);
        const Reply head = readOpenHead(body);
        QVERIFY(head.ok);
        QCOMPARE(head.fields.size(), 2);
        QVERIFY(!head.more);
        QCOMPARE(head.rowsEnd, body.size());
        cbor::Reader rows(head.rowData, head.rowsPos);
        QCOMPARE(rows.rows().size(), 2);
        QCOMPARE(rows.pos(), head.rowsEnd);
        const Reply part = readOpenHead(openPartFrame(1, 0, QByteArray(), true).mid(4), OpenFrame::Part);
        QVERIFY(part.more);
        // Rows cut short are the reader's to refuse: the head does not walk them, the checked
        // reader does.
        const QByteArray cut = body.left(body.size() - 2);
        QCOMPARE(readOpenHead(cut).rowsEnd, cut.size());
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readOpenReply(cut));
        // Rows before another key are walked at once, and their end is where they end.
        const QByteArray early = rawMap({{"id", cborItem(1)}, {"ok", cborItem(true)}, {"rows", cborItem(QCborArray{QCborArray{7}})},
                                         {"fields", cborItem(QCborArray{QCborMap{{QStringLiteral("name"), QStringLiteral("i")},
                                                                                 {QStringLiteral("type"), QStringLiteral("integer")}}})}});
        const Reply walked = readOpenHead(early);
        QCOMPARE(walked.rowsEnd, early.indexOf("fields") - 1);
        QCOMPARE(cbor::Reader(walked.rowData, walked.rowsPos).rows(), (QList<QVariantList>{{qint64(7)}}));
        QByteArray brokenEarly = early;
        brokenEarly[brokenEarly.indexOf("rows") + 4] = char(0x83); // three rows where there is one
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readOpenHead(brokenEarly));
    }

    void brokenOpenRepliesAreRefusedNotTrusted()
    {
        const QList<FieldInfo> fields{{QStringLiteral("i"), FieldType::Integer, 0}, {QStringLiteral("s"), FieldType::String, 0}};
        const QByteArray body = openReplyFrame(1, fields, {{1, QStringLiteral("Хлеб")}, {2, QStringLiteral("Сыр")}}).mid(4);
        // Every cut of the reply is an error, never a crash or a short result.
        for (qsizetype n = 0; n < body.size(); ++n)
            QVERIFY_THROWS_EXCEPTION(ProtocolError, readOpenReply(body.left(n)));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readOpenReply(body + QByteArray(1, '\0')));
        // A row count far beyond the data is refused before anything is reserved for it.
        QByteArray lying = body;
        const qsizetype rowsAt = lying.indexOf("rows") + 4;
        QCOMPARE(uchar(lying.at(rowsAt)), uchar(0x82)); // an array of two
        lying[rowsAt] = char(0x9b);                     // an array of 2^64-1 ...
        lying.insert(rowsAt + 1, QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff", 8));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readOpenReply(lying));
        // Nesting without end in a key's value.
        QByteArray deep = QByteArray("\xa1\x61z", 3) + QByteArray(100000, char(0x81)) + QByteArray(1, char(0x00));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readOpenReply(deep));
        // (A row shorter than the field list is refused by the connection's row reader, which loads
        // the rows into a data set.)
        // An error reply comes back as one.
        const Reply error = readOpenReply(errorReply(4, QStringLiteral("SyntaxError"), QStringLiteral("bad")).toCborValue().toCbor());
        QVERIFY(!error.ok);
        QCOMPARE(error.errorClass, QStringLiteral("SyntaxError"));
    }
};

RZ_TEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
