// The shop's one order of texts, as the server (UTF-8) and the workstation (UTF-16) use it.

#include "TestEnv.h"
#include "TextOrderCases.h"
#include "collation/Collation.h"

#include <QRandomGenerator>

#include <algorithm>

using collation::Strength;

namespace {

// Reduces any comparison result to -1, 0 or 1, so the tables below can list expected outcomes as
// signs; for example, sign(-7) is -1 and sign(12) is 1.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Encodes both texts as UTF-8 and compares them through the server's byte path, so each test can
// check that path against the UTF-16 compare on the same pair.
int compareAsUtf8(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return collation::compareUtf8(x.constData(), x.size(), y.constData(), y.size());
}

QString folded(const QString &text)
{
    QString key;
    // The key starts empty, so the returned string holds only the fold of this text.
    collation::foldInto(key, text.constData(), text.size());
    return key;
}

// The UTF-8 text folded through the code points, and folded straight to UTF-8.
QByteArray foldedThroughCodePoints(const QByteArray &utf8)
{
    // Folds to code points and then encodes the result as UTF-8, giving a reference to check the
    // direct UTF-8 to UTF-8 fold against.
    std::u32string folded;
    collation::foldUtf8(utf8.constData(), utf8.size(), folded);
    return QString::fromStdU32String(folded).toUtf8();
}

QByteArray foldedToUtf8(const QByteArray &utf8)
{
    // The buffer starts at four bytes per input byte. foldUtf8ToUtf8 returns the end of what it
    // wrote, and truncating there drops the unused zero bytes.
    QByteArray out(4 * utf8.size(), '\0');
    const char *end = collation::foldUtf8ToUtf8(utf8.constData(), utf8.size(), out.data());
    out.truncate(end - out.constData());
    return out;
}

}

class TestCollation : public QObject
{
    Q_OBJECT

private slots:
    // Builds one row per neighbouring pair. Five texts give four rows, and a list of one text or
    // none gives no rows.
    void eachTextBeforeTheNext_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QStringList texts = testenv::textsInOrder();
        for (qsizetype i = 0; i + 1 < texts.size(); ++i)
            QTest::addRow("%s < %s", qPrintable(texts.at(i)), qPrintable(texts.at(i + 1))) << texts.at(i) << texts.at(i + 1);
    }

    // Each neighbouring pair must be strictly ordered in both argument orders, at both strengths
    // and through UTF-8. Their folded keys must also differ, since equal keys would mean the texts
    // are equal without regard to case.
    void eachTextBeforeTheNext()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        for (const Strength strength : {Strength::IgnoreCase, Strength::Case}) {
            QVERIFY(collation::compare(before, after, strength) < 0);
            QVERIFY(collation::compare(after, before, strength) > 0);
        }
        QVERIFY(compareAsUtf8(before, after) < 0);
        QVERIFY(compareAsUtf8(after, before) > 0);
        QVERIFY(folded(before) != folded(after));
    }

    // Sorting a shuffled list gives the order back, through either encoding.
    void sortingGivesTheOrder()
    {
        const QStringList expected = testenv::textsInOrder();
        // Fixed seeds make every shuffle repeatable, so a failing order can be run again.
        for (const quint32 seed : {1u, 2u, 3u}) {
            QStringList texts = expected;
            std::shuffle(texts.begin(), texts.end(), QRandomGenerator(seed));
            // The copy is taken after the shuffle, so both sorts start from the same shuffled
            // order.
            QStringList utf8 = texts;
            std::sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) { return collation::compare(a, b) < 0; });
            QCOMPARE(texts, expected);
            std::sort(utf8.begin(), utf8.end(), [](const QString &a, const QString &b) { return compareAsUtf8(a, b) < 0; });
            QCOMPARE(utf8, expected);
        }
    }

    // Texts alike but for case or a variant of a letter.
    void caseAndVariants_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // Each column holds an expected sign. withoutCase covers IgnoreCase and the UTF-8 path,
        // withCase covers Case, and lettersOnly covers Letters.
        QTest::addColumn<int>("withoutCase");
        QTest::addColumn<int>("withCase");
        QTest::addColumn<int>("lettersOnly");
        // Equal without case, but with case the upper-case text sorts after the lower-case one.
        QTest::newRow("Ё and ё") << "ЁЛКА" << "ёлка" << 0 << 1 << 0;
        QTest::newRow("lower case first") << "ёлка" << "Ёлка" << 0 << -1 << 0;
        QTest::newRow("Ґ and ґ") << "Ґанок" << "ґАНОК" << 0 << 1 << 0;
        QTest::newRow("Ї and ї") << "їжак" << "ЇЖАК" << 0 << -1 << 0;
        QTest::newRow("Ў and ў") << "ЎА" << "ўа" << 0 << 1 << 0;
        QTest::newRow("É and é") << "ÉCOLE" << "école" << 0 << 1 << 0;
        QTest::newRow("Latin case") << "Zulu" << "zulu" << 0 << 1 << 0;
        QTest::newRow("Kelvin sign folds to k") << "\u212A" << "k" << 0 << 1 << 0;
        QTest::newRow("beyond 16 bits") << "\U00010400" << "\U00010428" << 0 << 1 << 0;
        // The е/ё difference decides before case does. "Елка" against "ёлка" gives -1 even with
        // case, although the upper-case text would otherwise come after.
        QTest::newRow("е before ё, before case") << "Елка" << "ёлка" << -1 << -1 << 0;
        QTest::newRow("ё after е, before case") << "ёлка" << "ЕЛКА" << 1 << 1 << 0;
        QTest::newRow("e before é") << "cafe" << "CAFÉ" << -1 << -1 << 0;
        QTest::newRow("space before other blanks") << "a b" << "a\u00A0b" << -1 << -1 << 0;
        // At the Letters level ё counts as е, so б against в decides and gives -1. At the higher
        // levels the later letter still outweighs the earlier variant.
        QTest::newRow("a letter outweighs a variant before it") << "ёб" << "ев" << -1 << -1 << -1;
        QTest::newRow("equal") << "Молоко 3,2%" << "Молоко 3,2%" << 0 << 0 << 0;
        // The empty text comes before any non-empty text at every level.
        QTest::newRow("empty") << "" << "а" << -1 << -1 << -1;
    }

    void caseAndVariants()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, withoutCase);
        QFETCH(int, withCase);
        QFETCH(int, lettersOnly);
        QCOMPARE(sign(collation::compare(a, b, Strength::Letters)), lettersOnly);
        QCOMPARE(sign(collation::compare(a, b, Strength::IgnoreCase)), withoutCase);
        // Swapping the arguments must negate the sign, at each strength checked.
        QCOMPARE(sign(collation::compare(b, a, Strength::IgnoreCase)), -withoutCase);
        QCOMPARE(sign(collation::compare(a, b, Strength::Case)), withCase);
        QCOMPARE(sign(collation::compare(b, a, Strength::Case)), -withCase);
        // The UTF-8 path has no strength argument, and it is expected to rank like IgnoreCase.
        QCOMPARE(sign(compareAsUtf8(a, b)), withoutCase);
        // Equal without regard to case exactly when the folded forms are: they serve as hash keys.
        QCOMPARE(folded(a) == folded(b), withoutCase == 0);
        // The UTF-8 to code point fold and the UTF-8 to UTF-8 fold must both match the UTF-16 fold
        // of the same text.
        std::u32string utf32;
        collation::foldUtf8(a.toUtf8().constData(), a.toUtf8().size(), utf32);
        QCOMPARE(QString::fromStdU32String(utf32), folded(a));
        QCOMPARE(foldedToUtf8(a.toUtf8()), folded(a).toUtf8());
    }

    // Read four letters at a time, two texts differ first where compare tells them apart at the
    // first level, in the same direction; letters read as equal and exact leave the rest to what
    // follows, and texts whose letters end equal are equal at the first level.
    void lettersReadInChunksOrderAsCompare()
    {
        QStringList texts = testenv::textsInOrder();
        // The extra texts cover the empty text, shared prefixes, digit runs of different lengths,
        // signs, digits and letters far from ASCII, characters beyond 16 bits, and lone
        // surrogates.
        texts << QString() << QStringLiteral("Молоко 3,2% «Золотая марка» арт. 5001")
              << QStringLiteral("Молоко 3,2% «Золотая марка» арт. 501") << QStringLiteral("Молоко 3,2% «Золотая марка»")
              << QStringLiteral("abcd") << QStringLiteral("abcde") << QStringLiteral("ABCD ")
              << QStringLiteral("ab！") << QStringLiteral("ab1") << QStringLiteral("ab＂") // far signs, a digit
              << QStringLiteral("ab๑") << QStringLiteral("ab𝟘") << QStringLiteral("ab9") // far digits
              << QStringLiteral("ab中") << QStringLiteral("ab中z") << QStringLiteral("ab一y") // far letters
              << QStringLiteral("ab😀") << QStringLiteral("ab𐐀") << QStringLiteral("ab𐐨x")
              << QStringLiteral("ab") + QChar(0xD800) << QStringLiteral("ab") + QChar(0xDC00) + QStringLiteral("a")
              << QStringLiteral("ёлка ёлка") << QStringLiteral("елка елкб") << QStringLiteral("ЁЛКА ЁЛКА");
        for (const QString &a : texts) {
            for (const QString &b : texts) {
                // The Letters-level comparison is the reference that every chunk difference must
                // agree with.
                const int order = sign(collation::compare(a, b, Strength::Letters));
                // x and y are the read positions into a and b. The exact flag is shared by both
                // chunk reads of each step.
                qsizetype x = 0, y = 0;
                bool exact = true;
                for (;;) {
                    const quint64 p = collation::firstLevelChunk(a.constData(), a.size(), x, exact);
                    const quint64 q = collation::firstLevelChunk(b.constData(), b.size(), y, exact);
                    const QByteArray pair = (a + QLatin1String(" | ") + b).toUtf8();
                    // The first unequal chunk pair must rank the texts in the same direction as
                    // the Letters compare. Case compare must agree too, because a first-level
                    // difference outranks case.
                    if (p != q) {
                        QVERIFY2((p < q ? -1 : 1) == order, pair.constData());
                        QCOMPARE(sign(collation::compare(a, b, Strength::Case)), order);
                        break;
                    }
                    // When a chunk is not exact, the check stops here and expects no verdict from
                    // the chunks.
                    if (!exact)
                        break; // the letters cannot tell these texts apart
                    // An equal chunk whose low sixteen bits are zero is taken as both texts having
                    // ended at the first level, so Letters compare must give 0.
                    if ((p & 0xFFFF) == 0) {
                        QVERIFY2(order == 0, pair.constData());
                        break;
                    }
                }
            }
        }
    }

    // Bytes that are not UTF-8 compare as characters of their own, consistently both ways.
    void bytesThatAreNotUtf8()
    {
        // The set mixes plain ASCII and a valid two-byte letter with stray, cut-short and overlong
        // byte sequences.
        const QByteArray texts[] = {QByteArray("a"), QByteArray("a\xFF"), QByteArray("a\xD0"), QByteArray("\xD0\xB0"),
                                    QByteArray("\xE2\x82"), QByteArray("\xD0\x41"), QByteArray("\xC1\xBF")};
        for (const QByteArray &x : texts) {
            // Every byte string, valid UTF-8 or not, compares equal to itself.
            QCOMPARE(collation::compareUtf8(x.constData(), x.size(), x.constData(), x.size()), 0);
            // Both fold paths must give the same bytes, even for input that is not UTF-8.
            QCOMPARE(foldedToUtf8(x), foldedThroughCodePoints(x));
            for (const QByteArray &y : texts) {
                if (x == y)
                    continue;
                const int xy = sign(collation::compareUtf8(x.constData(), x.size(), y.constData(), y.size()));
                const int yx = sign(collation::compareUtf8(y.constData(), y.size(), x.constData(), x.size()));
                // Distinct byte strings must never compare equal, and swapping them must reverse
                // the sign.
                QVERIFY2(xy != 0 && xy == -yx, (x.toHex() + " " + y.toHex()).constData());
            }
        }
    }
};

RZ_TEST_MAIN(TestCollation)
#include "tst_collation.moc"
