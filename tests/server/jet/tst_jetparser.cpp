// Tokens, parameter counts and syntax errors of the Jet front end; no database involved.

#include "server/jet/Jet.h"
#include "server/jet/Tokenizer.h"
#include "TestEnv.h"

#include <QTest>

class TestJetParser : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected"); // kind:text@position, blank separated

        // Positions count characters from 1: the bracket opens at 1, & sits at 11, a parameter's
        // position is that of its colon at 21, and the end token lies one past the last character
        // at 24.
        QTest::newRow("bracketed name, empty string, like, parameter")
            << "[idgoods] & \"\" Like :ID"
            << "N:idgoods@1 O:&@11 S:@13 I:Like@16 P:ID@21 E:@24";
        // A doubled quote inside a string stands for one quote; text in double quotes is a string,
        // S, not a name.
        QTest::newRow("doubled quotes") << "'it''s' \"say \"\"hi\"\"\""
                                        << "S:it's@1 S:say \"hi\"@9 E:@21";
        // A minus sign is an operator token of its own, so -7 gives O:- then D:7.
        QTest::newRow("numbers") << "12.5 .5 1e3 2E-2 -7" << "D:12.5@1 D:.5@6 D:1e3@9 D:2E-2@13 O:-@18 D:7@19 E:@20";
        QTest::newRow("two-character operators") << "a<>b<=c>=d" << "I:a@1 O:<>@2 I:b@4 O:<=@5 I:c@7 O:>=@8 I:d@10 E:@11";
        // =:idsl splits into the = operator and a parameter even with no blank between them.
        QTest::newRow("qualified name and parameter without blank")
            << "j.idsl =:idsl" << "I:j@1 O:.@2 I:idsl@3 O:=@8 P:idsl@9 E:@14";
        // Positions count characters, not UTF-8 bytes: [Имя поля] takes ten, so имя starts at 12.
        QTest::newRow("cyrillic name") << "[Имя поля] имя" << "N:Имя поля@1 I:имя@12 E:@15";
    }

    void tokens()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // The letter for a kind is looked up by the kind's number, so this table must follow the
        // order of jet's token kinds.
        static const char kinds[] = {'I', 'N', 'S', 'D', 'P', 'O', 'E'};
        QStringList rendered;
        for (const jet::Token &t : jet::tokenize(sql))
            rendered.append(QStringLiteral("%1:%2@%3").arg(QChar::fromLatin1(kinds[t.kind]), t.text).arg(t.position));
        QCOMPARE(rendered.join(u' '), expected);
    }

    void parameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("query");
        QTest::newRow("none") << "select idprsn from Person" << 0 << true;
        QTest::newRow("one") << "delete * from Sales where idsl =:idsl" << 1 << false;
        QTest::newRow("three, in an update")
            << "update Sales set done = true, saletime =:saletime, idpokup =:idpokup  where idsl =:idsl" << 3 << false;
        // Parameters are counted by occurrence, not by distinct name.
        QTest::newRow("the same name twice counts twice") << "select a from T where a = :x or b = :x" << 2 << true;
        QTest::newRow("insert") << "insert into Naklad(data, idow, otkogo, komu, idk, done, idprsn) "
                                   "values(Date(), 1, :otkogo, :komu, :idk, -1, :idprsn)"
                                << 4 << false;
        // A colon inside a quoted string does not start a parameter.
        QTest::newRow("colon inside a string is text") << "select a from T where b = ':x'" << 0 << true;
    }

    void parameters()
    {
        QFETCH(QString, sql);
        QFETCH(int, count);
        QFETCH(bool, query);
        const auto plan = jet::compileForSqlite(sql);
        QCOMPARE(jet::parameterCount(*plan), count);
        QCOMPARE(jet::isQuery(*plan), query);
    }

    void syntaxErrors_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("fragment");

        // An empty statement is reported one past the text: 4 for three blanks.
        QTest::newRow("empty") << "   " << 4 << "Empty statement";
        QTest::newRow("create") << "create table x (a int)" << 1 << "'create' is outside";
        // Leading blanks count, so drop is reported at 3.
        QTest::newRow("drop") << "  drop table Goods" << 3 << "'drop' is outside";
        QTest::newRow("alter") << "alter table Goods add x int" << 1 << "outside";
        QTest::newRow("pragma") << "pragma table_info(Goods)" << 1 << "outside";
        QTest::newRow("attach") << "attach database 'x' as y" << 1 << "outside";
        QTest::newRow("vacuum") << "vacuum" << 1 << "outside";
        // The error points at the first word of the second statement, 28, not at the semicolon at
        // 26.
        QTest::newRow("second statement") << "select idprsn from Person; delete from Person" << 28
                                          << "Only one statement";
        QTest::newRow("missing column list") << "select from Person" << 8 << "Expression expected";
        QTest::newRow("missing from") << "select a where b = 1" << 10 << "FROM expected";
        // Errors at the end of the text are reported one past its last character: 29 for a text of
        // 28.
        QTest::newRow("unclosed parenthesis") << "select a from T where (a = 1" << 29 << "')' expected";
        QTest::newRow("unterminated string") << "select 'abc from T" << 8 << "Unterminated string";
        QTest::newRow("unterminated name") << "select [abc from T" << 8 << "Unterminated bracketed";
        // There is no == operator, so the second = at 26 is where an expression was expected; !=
        // fails earlier, in the tokenizer, at the ! at 25.
        QTest::newRow("doubled equals") << "select a from T where a == 1" << 26 << "Expression expected";
        QTest::newRow("foreign operator") << "select a from T where a != 1" << 25 << "Unexpected character '!'";
        QTest::newRow("unknown function") << "select load_extension('x') from T" << 8 << "Unknown function";
        QTest::newRow("wrong argument count") << "select Trim(a, b) from T" << 8 << "Wrong number of arguments";
        QTest::newRow("order by without terms") << "select a from T order by" << 25 << "Expression expected";
        QTest::newRow("colon without name") << "select a from T where a = :" << 27 << "Parameter name expected";
        // 12 is where left stands; in the three-table update, 40 is the second inner join; the two
        // joined-update cases point at the column after set, 44.
        QTest::newRow("left join update") << "update A a left join B b on a.x = b.x set a.y = 1" << 12
                                          << "inner join of two tables";
        QTest::newRow("three-table update")
            << "update A a inner join B b on a.x = b.x inner join C c on c.x = a.x set a.y = 1" << 40
            << "inner join of two tables";
        QTest::newRow("joined update column without table")
            << "update A a inner join B b on a.x = b.x set y = 1" << 44 << "needs its table";
        QTest::newRow("joined update unknown table")
            << "update A a inner join B b on a.x = b.x set c.y = 1" << 44 << "Unknown table 'c'";
        // 30 lies one past the end of the 29-character text.
        QTest::newRow("insert value count") << "insert into T(a, b) values(1)" << 30 << "number of values";
        QTest::newRow("reserved word as name") << "select a from where" << 15 << "Table name expected";
        QTest::newRow("trailing garbage") << "select a from T x y" << 19 << "Unexpected 'y'";
        QTest::newRow("percent sign in a name") << "select a from T x [y%2]" << 19 << "Unexpected '[y%2]'";
        QTest::newRow("chained comparison") << "select a from T where a = b = c" << 29 << "Unexpected '='";
        // The 5000 parentheses are refused at the 101st one, position 108; the 5000 nots are
        // refused at the start of the 100th not, 419, since the first not stands at 23.
        QTest::newRow("deep parentheses") << "select " + QString(5000, u'(') + "1" + QString(5000, u')') + " from T"
                                          << 108 << "nested too deeply";
        QTest::newRow("deep negation") << "select a from T where " + QString("not ").repeated(5000) + "a" << 419
                                       << "nested too deeply";
        // 806 falls on the 200th +: seven characters of "select ", then 199 groups of four, then
        // "a ".
        QTest::newRow("long chain") << "select " + QString("a + ").repeated(5000) + "a from T" << 806
                                    << "Expression too long";
        // The null character is reported where it stands, 29, right after x.
        QTest::newRow("null character in a string") << QStringLiteral("select a from T where b = 'x") + QChar(0) + "' or 1 = 1"
                                                     << 29 << "Null character";
        QTest::newRow("malformed number") << "select 12abc from T" << 8 << "Malformed number";
    }

    void syntaxErrors()
    {
        QFETCH(QString, sql);
        QFETCH(int, position);
        QFETCH(QString, fragment);
        // Each case must throw a SyntaxError whose message holds the fragment and ends with the
        // same position that position() returns.
        try {
            jet::compileForSqlite(sql);
            QFAIL("no syntax error");
        } catch (const jet::SyntaxError &e) {
            QVERIFY2(e.message().contains(fragment), qPrintable(e.message()));
            QCOMPARE(e.position(), position);
            QVERIFY(e.message().endsWith(QStringLiteral("at position %1").arg(position)));
        }
    }
};

RZ_TEST_MAIN(TestJetParser)
#include "tst_jetparser.moc"
