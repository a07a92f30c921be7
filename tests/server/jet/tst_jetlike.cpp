// Like's quick ways (a pattern of % alone, pieces between runs of %) against the general way of
// folded characters with back-tracking: every form of pattern over values in several alphabets, as
// the prepared pattern, the general way and SQLite's jet_like (Null included) give them.

#include "JetFixture.h"
#include "TestEnv.h"
#include "server/jet/Like.h"

#include <QTest>

using namespace jetfixture;

namespace {

// Prepares the pattern with LikePattern on every call, then matches it, so this path tests the
// preparation together with the match.
bool fast(const QByteArray &value, const QByteArray &pattern)
{
    return jet::LikePattern(pattern.constData(), pattern.size()).matches(value.constData(), value.size());
}

// The general matcher, taken as the reference that the prepared pattern must agree with.
bool general(const QByteArray &value, const QByteArray &pattern)
{
    return jet::likeMatchGeneral(value.constData(), value.size(), pattern.constData(), pattern.size());
}

// A Person table of the given names (bytes as they are, Null where the name is null) in a fresh
// database with the Jet functions.
Database personsNamed(const QList<QByteArray> &names)
{
    // Opened without the sample rows, so each id is exactly the position in names plus one.
    Database db = open(false);
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db.get(), "INSERT INTO Person (idprsn, name) VALUES (?1, ?2)", -1, &insert, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db.get()));
    for (int i = 0; i < names.size(); ++i) {
        sqlite3_bind_int(insert, 1, i + 1);
        // A null QByteArray is bound as SQL Null and an empty one as the empty string, so the two
        // cases stay apart.
        if (names[i].isNull())
            sqlite3_bind_null(insert, 2);
        else
            sqlite3_bind_text(insert, 2, names[i].constData(), int(names[i].size()), SQLITE_TRANSIENT);
        // Step results are not checked; reset lets the one prepared statement insert the next row.
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return db;
}

// The ids that `condition` (with ?1 bound to `pattern`, Null when it is null) selects, in order.
QList<int> idsWhere(sqlite3 *db, const char *condition, const QByteArray &pattern)
{
    sqlite3_stmt *stmt = nullptr;
    // condition is pasted into the text, while the pattern always goes in as the bound parameter
    // ?1.
    const QByteArray sql = QByteArray("SELECT idprsn FROM Person WHERE ") + condition + " ORDER BY idprsn";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    if (pattern.isNull())
        sqlite3_bind_null(stmt, 1);
    else
        sqlite3_bind_text(stmt, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    QList<int> ids;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ids << sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return ids;
}

}

class TestJetLike : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a value, a pattern and whether Like should hold, grouped by the form of the
    // pattern.
    void eachForm_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("matches");
        // % alone
        QTest::newRow("% and an empty value") << QByteArray("") << QByteArray("%") << true;
        QTest::newRow("%% and a name") << QByteArray("Молоко 3,2%") << QByteArray("%%") << true;
        // A pattern made only of % matches every value, including the empty one and bytes that are
        // not UTF-8.
        QTest::newRow("%%% and bytes not UTF-8") << QByteArray("\xFF\xC0") << QByteArray("%%%") << true;
        // no %: the whole value
        QTest::newRow("whole, other case") << QByteArray("КОТ") << QByteArray("кот") << true;
        QTest::newRow("whole, shorter") << QByteArray("кот") << QByteArray("ко") << false;
        QTest::newRow("whole, longer") << QByteArray("ко") << QByteArray("кот") << false;
        // An empty pattern matches only the empty value.
        QTest::newRow("empty pattern, empty value") << QByteArray("") << QByteArray("") << true;
        QTest::newRow("empty pattern, a value") << QByteArray("x") << QByteArray("") << false;
        // text%: the codes that begin with it
        QTest::newRow("code prefix") << QByteArray("123") << QByteArray("1%") << true;
        QTest::newRow("code not at the start") << QByteArray("213") << QByteArray("1%") << false;
        QTest::newRow("code equal to the prefix") << QByteArray("1") << QByteArray("1%") << true;
        // Case folding pairs ё with Ё, but ё and е stay different letters.
        QTest::newRow("ё and Ё") << QByteArray("ЁЛКА") << QByteArray("ёл%") << true;
        QTest::newRow("ё is not е") << QByteArray("Ёлка") << QByteArray("ел%") << false;
        // %text
        QTest::newRow("suffix after a false start") << QByteArray("ababac") << QByteArray("%abac") << true;
        QTest::newRow("suffix, other case") << QByteArray("мой кот") << QByteArray("%КОТ") << true;
        QTest::newRow("suffix not at the end") << QByteArray("кот мой") << QByteArray("%кот") << false;
        // %text%
        QTest::newRow("black tea") << QByteArray("Чай чёрный листовой") << QByteArray("%ЧЁРНЫЙ%") << true;
        QTest::newRow("typed name part missing") << QByteArray("Сыр Российский арт. 12") << QByteArray("%сыр 12%") << false;
        QTest::newRow("typed name part") << QByteArray("Сыр 12 месяцев") << QByteArray("%сыр 12%") << true;
        // In aaab, aab starts at the second a; a search that resumed past the characters already
        // read after aa and a mismatch would miss it. The same holds for абв in абабв and ananas
        // in anananas.
        QTest::newRow("overlap: aab in aaab") << QByteArray("aaab") << QByteArray("%aab%") << true;
        QTest::newRow("overlap: абв in абабв") << QByteArray("абабв") << QByteArray("%абв%") << true;
        QTest::newRow("overlap: ananas in anananas") << QByteArray("ANANANAS") << QByteArray("%ananas%") << true;
        QTest::newRow("part longer than the value") << QByteArray("ab") << QByteArray("%abc%") << false;
        QTest::newRow("%% around nothing") << QByteArray("") << QByteArray("%%") << true;
        // Case folding also covers Ukrainian, Belarusian, Greek and accented Latin letters, while
        // é stays apart from e.
        QTest::newRow("ukrainian") << QByteArray("Їжак і ґанок") << QByteArray("%І ҐАН%") << true;
        QTest::newRow("belarusian") << QByteArray("Ўзор") << QByteArray("%ўз%") << true;
        QTest::newRow("greek") << QByteArray("ΣΟΦΊΑ") << QByteArray("%οφί%") << true;
        QTest::newRow("latin with marks") << QByteArray("ÉCOLE") << QByteArray("%éco%") << true;
        QTest::newRow("é is not e") << QByteArray("ÉCOLE") << QByteArray("%eco%") << false;
        // Folds that change the length in bytes: the Kelvin sign matches k, and the two-byte long
        // s matches the one-byte s, so value and pattern cannot be assumed to advance by equal
        // numbers of bytes.
        QTest::newRow("Kelvin sign") << QByteArray("\u212Aelvin") << QByteArray("%kel%") << true;
        QTest::newRow("long s folds to s, shorter") << QByteArray("Gro\u017Fs") << QByteArray("%ss") << true;
        // A four-byte character matches its lower-case form, so folding is not limited to 16-bit
        // codes.
        QTest::newRow("beyond 16 bits") << QByteArray("x\U00010400y") << QByteArray("%\U00010428%") << true;
        // A byte that starts no valid UTF-8 sequence counts as a character of its own, and the
        // expected answers have it match the pattern letter with the same code.
        QTest::newRow("byte not UTF-8 as a character") << QByteArray("a\xFF") << QByteArray("%ÿ") << true;
        QTest::newRow("lone lead byte as a character") << QByteArray("a\xD0") << QByteArray("%ð") << true;
        // Matching compares whole characters, so a single byte in the pattern neither matches a
        // byte inside a multi-byte letter nor stands as the start of one.
        QTest::newRow("a continuation byte is no character of a letter") << QByteArray("а") << QByteArray("%\xB0%") << false;
        QTest::newRow("a lone lead byte is not the start of a letter") << QByteArray("\xD0\xB0") << QByteArray("%\xD0") << false;
        // several pieces
        QTest::newRow("three pieces") << QByteArray("аXбYв") << QByteArray("а%б%в") << true;
        QTest::newRow("pieces out of order") << QByteArray("аXвYб") << QByteArray("а%б%в") << false;
        // ab%ba needs the start and the end on separate characters: in the three-character aba
        // they would share the b, so it fails, while abba succeeds.
        QTest::newRow("start and end overlap") << QByteArray("aba") << QByteArray("ab%ba") << false;
        QTest::newRow("start and end meet") << QByteArray("abba") << QByteArray("ab%ba") << true;
        // The two a pieces need two separate a's in the value.
        QTest::newRow("one character twice, once there") << QByteArray("a") << QByteArray("%a%a%") << false;
        QTest::newRow("one character twice") << QByteArray("xaya") << QByteArray("%a%a%") << true;
        // bc takes the final c of abc, leaving none for the c that the pattern ends with.
        QTest::newRow("middle must leave the end") << QByteArray("abc") << QByteArray("%bc%c") << false;
        // A run of % acts as a single %.
        QTest::newRow("runs of %") << QByteArray("a-b") << QByteArray("a%%%b") << true;
        // Only % and _ are special; * and brackets match only themselves.
        QTest::newRow("star is literal") << QByteArray("abc") << QByteArray("a*") << false;
        QTest::newRow("brackets are literal") << QByteArray("a[b]") << QByteArray("%[b]") << true;
        // _: one character, whatever its bytes
        QTest::newRow("_ in a word") << QByteArray("кот") << QByteArray("к_т") << true;
        QTest::newRow("_ needs a character") << QByteArray("кт") << QByteArray("к_т") << false;
        QTest::newRow("__ over two letters of two bytes") << QByteArray("ёж") << QByteArray("__") << true;
        QTest::newRow("_ over four bytes") << QByteArray("\U00010400") << QByteArray("_") << true;
        // %_% needs at least one character, so the empty value fails.
        QTest::newRow("%_% and an empty value") << QByteArray("") << QByteArray("%_%") << false;
        // ж must be followed by exactly one character and then the к that ends the value.
        QTest::newRow("_ and % with back-tracking") << QByteArray("ЇЖАК") << QByteArray("%ж_к") << true;
        // a value longer than the room a thread keeps
        const QByteArray longValue = QByteArray("Ж").repeated(40000) + "кот";
        QTest::newRow("long value, part at its end") << longValue << QByteArray("%жКОТ") << true;
        QTest::newRow("long value, part missing") << longValue << QByteArray("%котж%") << false;
        // The last Ж matches ж, _ takes к, and от ends the value.
        QTest::newRow("long value, _") << longValue << QByteArray("%ж_от") << true;
    }

    // The prepared pattern, the general way and jet_like on a table (whose Null row never shows,
    // either way) all give the expected answer.
    void eachForm()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, pattern);
        QFETCH(bool, matches);
        // The two matchers are checked separately, so a failure shows which of them disagrees.
        QCOMPARE(general(value, pattern), matches);
        QCOMPARE(fast(value, pattern), matches);
        // Row 1 holds the value and row 2 a Null name.
        Database db = personsNamed({value, QByteArray()});
        QCOMPARE(idsWhere(db.get(), "jet_like(name, ?1)", pattern), matches ? QList<int>{1} : QList<int>{});
        // Under NOT, row 1 shows exactly when it does not match.
        QCOMPARE(idsWhere(db.get(), "NOT jet_like(name, ?1)", pattern), matches ? QList<int>{} : QList<int>{1});
    }

    // Patterns of every form made of pieces in several alphabets, over values in several alphabets:
    // the quick ways answer as the general way, whichever it is.
    void everyFormAsTheGeneralWay()
    {
        // The values include % and _ as plain characters, a lone Kelvin sign, a four-byte
        // character and bytes that are not UTF-8.
        const QList<QByteArray> values = {"", "Молоко 3,2%", "молоко", "ЧЁРНЫЙ чай", "черный", "Їжак Ґанок", "ўзор",
                                          "Hammer", "hamMER ham", "ÉCOLE école", "abab", "aaa", "\u212A", "x\U00010400y",
                                          "a\xFF\xD0", "ΣΟΦΊΑ", "%", "_"};
        const QList<QByteArray> pieces = {"", "о", "ОЛ", "ок", "ЧЁ", "че", "ї", "Ґ", "Ў", "ham", "AB", "é", "k", "a",
                                          "\U00010428", "ÿ", "σ"};
        // X and Y are placeholders; no piece holds the letters X or Y, and bytes of multi-byte
        // characters are never those letters, so replacing Y never rewrites part of a piece.
        const char *const forms[] = {"%", "%%", "X", "X%", "%X", "%X%", "X%Y", "%X%Y%", "X%%Y", "%X%X%", "X_Y", "%X_"};
        int matched = 0, missed = 0;
        for (const char *form : forms) {
            for (const QByteArray &x : pieces) {
                // An empty y turns X%Y into X% and X%%Y into X%%, so those shapes are covered as
                // well.
                for (const QByteArray &y : {QByteArray("о"), QByteArray("AM"), QByteArray("")}) {
                    QByteArray pattern = form;
                    pattern.replace('X', x).replace('Y', y);
                    for (const QByteArray &value : values) {
                        // 12 forms, 17 pieces, 3 y's and 18 values give 11016 comparisons, each
                        // counted as matched or missed.
                        const bool expected = general(value, pattern);
                        QVERIFY2(fast(value, pattern) == expected, (value + " Like " + pattern).constData());
                        ++(expected ? matched : missed);
                    }
                }
            }
        }
        // Both answers occur often, so the agreement says something.
        QVERIFY(matched > 500 && missed > 500);
    }

    // The prepared pattern is kept with the statement only while its argument stays the same: a
    // statement bound again, or a pattern taken from each row, is prepared anew.
    void keptPatternFollowsItsArgument()
    {
        // Row 4 is Null, so it never appears in any result.
        Database db = personsNamed({"Молоко", "кефир", "МОЛОТОК", QByteArray()});
        sqlite3_stmt *stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db.get(), "SELECT group_concat(idprsn) FROM Person WHERE jet_like(name, ?1)", -1, &stmt,
                                    nullptr),
                 SQLITE_OK);
        // Each call resets the statement and binds a new pattern before stepping, so the kept
        // pattern must follow the new argument.
        const auto ids = [&](const char *pattern) {
            sqlite3_reset(stmt);
            sqlite3_bind_text(stmt, 1, pattern, -1, SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        };
        QCOMPARE(ids("%"), QByteArray("1,2,3"));
        QCOMPARE(ids("%мол%"), QByteArray("1,3"));
        QCOMPARE(ids("кеф%"), QByteArray("2"));
        // Молоко fails мол_т%: after мол, _ takes о, and the next letter is к, not т.
        QCOMPARE(ids("мол_т%"), QByteArray("3"));
        // Going back to "%" checks that the kept pattern changes again rather than staying at the
        // last one.
        QCOMPARE(ids("%"), QByteArray("1,2,3"));
        sqlite3_finalize(stmt);

        // Each row carries its own pattern, so the argument changes from row to row; rows 3 and 7
        // repeat "%" with other patterns between them.
        exec(db.get(), "CREATE TABLE Pairs (id INTEGER PRIMARY KEY, value TEXT, pattern TEXT);"
                       "INSERT INTO Pairs VALUES (1, 'Молоко', '%ОЛО%'), (2, 'Молоко', 'к%'), (3, 'кот', '%'),"
                       " (4, NULL, '%'), (5, 'кот', NULL), (6, 'кот', 'К_Т'), (7, 'кот', '%'), (8, 'кот', '%т%т%')");
        // Row 2 fails because Молоко begins with М, rows 4 and 5 have a Null side, and row 8 needs
        // two т's in кот.
        QCOMPARE(scalar(db.get(), "SELECT group_concat(id) FROM Pairs WHERE jet_like(value, pattern)"),
                 QStringLiteral("1,3,6,7"));
    }

    // A Null value or pattern matches under no form, Like or not.
    void nullIsNeither_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::newRow("%") << QByteArray("%");
        QTest::newRow("%%") << QByteArray("%%");
        QTest::newRow("whole") << QByteArray("a");
        QTest::newRow("prefix") << QByteArray("a%");
        QTest::newRow("part") << QByteArray("%a%");
        QTest::newRow("_") << QByteArray("_");
        QTest::newRow("empty") << QByteArray("");
    }

    void nullIsNeither()
    {
        QFETCH(QByteArray, pattern);
        // Row 1 is the Null name; row 2 only keeps the table from being empty, and its own answer
        // is not checked.
        Database db = personsNamed({QByteArray(), "a"});
        QCOMPARE(idsWhere(db.get(), "jet_like(name, ?1)", pattern).contains(1), false);
        QCOMPARE(idsWhere(db.get(), "NOT jet_like(name, ?1)", pattern).contains(1), false);
    }
};

RZ_TEST_MAIN(TestJetLike)
#include "tst_jetlike.moc"
