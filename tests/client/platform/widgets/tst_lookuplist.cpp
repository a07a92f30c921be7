// The lookup list of the grid's editors: an order sorted only as far as it is looked at, and the
// search of a typed name in it.

#include "TestEnv.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/grid/GridColumn.h"
#include "platform/widgets/grid/GridEditors.h"
#include "platform/widgets/grid/GridMessages.h"
#include "platform/widgets/grid/LazyOrder.h"
#include "platform/widgets/grid/LookupList.h"

#include <QRandomGenerator>

#include <algorithm>
#include <numeric>

namespace {

std::unique_ptr<TClientDataSet> goods(const QStringList &names)
{
    auto ds = std::make_unique<TClientDataSet>();
    auto id = std::make_unique<TIntegerField>();
    id->SetFieldName(QStringLiteral("idgoods"));
    ds->AddField(std::move(id));
    auto mark = std::make_unique<TStringField>();
    mark->SetFieldName(QStringLiteral("mark"));
    mark->SetSize(100);
    ds->AddField(std::move(mark));
    auto code = std::make_unique<TStringField>(); // the code as text, as the goods list has it
    code->SetFieldName(QStringLiteral("ID"));
    code->SetSize(10);
    ds->AddField(std::move(code));
    ds->CreateDataSet();
    for (int i = 0; i < names.size(); ++i) {
        ds->Append();
        ds->Fields()[0]->SetValue(i + 1);
        ds->Fields()[1]->SetValue(names[i]);
        ds->Fields()[2]->SetValue(QString::number(i + 1));
        ds->Post();
    }
    return ds;
}

} // namespace

class TestLookupList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Whatever ranks are asked for, in whatever order, each gives the item a full sort puts there.
    void lazyOrderMatchesAFullSort_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("a small run") << 16;
        QTest::newRow("just above a small run") << 17;
        QTest::newRow("a thousand, many equal keys") << 1000;
    }

    void lazyOrderMatchesAFullSort()
    {
        QFETCH(int, size);
        QRandomGenerator random(7);
        std::vector<int> keys(static_cast<size_t>(size));
        for (int &k : keys)
            k = random.bounded(size / 10 + 1);
        const auto less = [&](int a, int b) {
            return keys[size_t(a)] != keys[size_t(b)] ? keys[size_t(a)] < keys[size_t(b)] : a < b;
        };
        std::vector<int> sorted(static_cast<size_t>(size));
        std::iota(sorted.begin(), sorted.end(), 0);
        std::sort(sorted.begin(), sorted.end(), less);

        LazyOrder order(size, less);
        QCOMPARE(order.size(), size);
        for (int n = 0; n < size; ++n) {
            const int rank = random.bounded(size);
            QCOMPARE(order.At(rank), sorted[size_t(rank)]);
        }
        for (int item = 0; item < size; item += std::max(1, size / 37))
            QCOMPARE(sorted[size_t(order.RankOf(item))], item);
        for (int rank = 0; rank < size; ++rank)
            QCOMPARE(order.At(rank), sorted[size_t(rank)]);
    }

    // The list sorted by name without regard to case finds the first name a typed text begins,
    // ё beside е; a text is found whole; a key finds its row.
    void findsTypedNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prefixFound");
        QTest::addColumn<QString>("wholeFound");
        QTest::newRow("first of several") << "мол" << "Молоко" << "";
        QTest::newRow("letter case") << "СЫР" << "сыр" << "сыр";
        QTest::newRow("е is not ё") << "ел" << "Ель" << "";
        QTest::newRow("ё itself") << "ёл" << "Ёлка" << "";
        QTest::newRow("whole name") << "молоко 3,2%" << "Молоко 3,2%" << "Молоко 3,2%";
        QTest::newRow("no such name") << "xyz" << "" << "";
        QTest::newRow("past the last") << "яя" << "" << "";
    }

    void findsTypedNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, prefixFound);
        QFETCH(QString, wholeFound);
        const auto ds = goods({QStringLiteral("Хлеб"), QStringLiteral("Молоко 3,2%"), QStringLiteral("Ёлка"),
                               QStringLiteral("сыр"), QStringLiteral("Молоко"), QStringLiteral("Ель"),
                               QStringLiteral("Молоток")});
        TField *mark = ds->FieldByName(QStringLiteral("mark"));
        LookupListModel model(ds.get(), {mark}, mark, mark, true);
        const int prefix = model.FindPrefix(typed);
        QCOMPARE(prefix >= 0 ? model.SearchTextOf(prefix) : QString(), prefixFound);
        const int whole = model.FindText(typed);
        QCOMPARE(whole >= 0 ? model.SearchTextOf(whole) : QString(), wholeFound);
        // The rows show in name order, and a key finds its row there.
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.SearchTextOf(row);
        // Level 1 reads ё as е, so "Ёлка" (е-л-к) comes before "Ель" (е-л-ь).
        QCOMPARE(shown, (QStringList{QStringLiteral("Ёлка"), QStringLiteral("Ель"), QStringLiteral("Молоко"),
                                     QStringLiteral("Молоко 3,2%"), QStringLiteral("Молоток"), QStringLiteral("сыр"),
                                     QStringLiteral("Хлеб")}));
        TField *id = ds->FieldByName(QStringLiteral("idgoods"));
        QCOMPARE(model.SearchTextOf(model.FindKey(id, 2)), QStringLiteral("Молоко 3,2%"));
        QCOMPARE(model.FindKey(id, 99), -1);
    }

    // A text typed into a lookup editor is a value when it names an item of its list (the item it
    // completes to, or equals under the list's case rule) and Null when there is no text. Any other
    // text is refused with the column's words naming it (the grid's own without them), a key of no
    // listed item and a key typed into the name column as well: it would choose what the list does
    // not offer.
    void aTypedTextIsAnItemOfTheListOrNone_data()
    {
        QTest::addColumn<QString>("result"); // the field typed into: "ID" (the code) or "mark"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QString>("refusal"); // empty: taken
        const QString noCode = QStringLiteral("Кода '%1' нет");
        QTest::newRow("a code") << "ID" << "2" << QVariant(2) << "";
        QTest::newRow("a code completed") << "ID" << "1" << QVariant(1) << "";
        QTest::newRow("no text") << "ID" << "" << QVariant() << "";
        QTest::newRow("a code of no item") << "ID" << "4" << QVariant() << noCode.arg(4);
        QTest::newRow("a code and more") << "ID" << "2x" << QVariant() << noCode.arg("2x");
        QTest::newRow("letters for a code") << "ID" << "abc" << QVariant() << noCode.arg("abc");
        QTest::newRow("a name completed") << "mark" << "хл" << QVariant(1) << "";
        QTest::newRow("a whole name, other case") << "mark" << "МОЛОКО" << QVariant(2) << "";
        QTest::newRow("a name of no item") << "mark" << "Хлебы" << QVariant() << gridmsg::NotInList().arg("Хлебы");
        QTest::newRow("a key for a name") << "mark" << "2" << QVariant() << gridmsg::NotInList().arg("2");
    }

    void aTypedTextIsAnItemOfTheListOrNone()
    {
        QFETCH(QString, result);
        QFETCH(QString, typed);
        QFETCH(QVariant, key);
        QFETCH(QString, refusal);
        const auto list = goods({QStringLiteral("Хлеб"), QStringLiteral("Молоко"), QStringLiteral("Сахар")});
        TStringField lookup;
        lookup.SetFieldKind(fkLookup);
        lookup.SetLookupDataSet(list.get());
        lookup.SetKeyFields(QStringLiteral("idgoods"));
        lookup.SetLookupKeyFields(QStringLiteral("idgoods"));
        lookup.SetLookupResultField(result);
        TcxGridDBColumn column(nullptr, 0);
        if (result == QLatin1String("ID")) {
            column.Properties.NotInListText = QStringLiteral("Кода '%1' нет");
        } else {
            column.Properties.CaseInsensitive = true;
            column.Properties.ListColumns = {{QStringLiteral("idgoods"), 60}, {QStringLiteral("mark"), 20, true, soAscending}};
        }
        TcxLookupComboBox editor(&lookup, column, nullptr);
        for (const QChar c : typed) // as a keyboard types it, Cyrillic included
            QTest::sendKeyEvent(QTest::Click, &editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        try {
            const QVariant value = editor.EditValue();
            QVERIFY2(refusal.isEmpty(), qPrintable(value.toString()));
            QCOMPARE(value, key);
        } catch (const EConvertError &e) {
            QCOMPARE(e.Message(), refusal);
        }
        QCOMPARE(editor.text().isEmpty(), typed.isEmpty()); // the text stays for the seller to mend
    }

    // The list follows its set: rows renewed, the order built again.
    void followsItsSet()
    {
        const auto ds = goods({QStringLiteral("Б"), QStringLiteral("А")});
        TField *mark = ds->FieldByName(QStringLiteral("mark"));
        LookupListModel model(ds.get(), {mark}, mark, mark, true);
        QCOMPARE(model.SearchTextOf(0), QStringLiteral("А"));
        ds->Append();
        ds->Fields()[0]->SetValue(3);
        ds->Fields()[1]->SetValue(QStringLiteral("0"));
        ds->Post();
        ds->EmptyDataSet();
        QCOMPARE(model.rowCount(), 0);
    }
};

RZ_TEST_MAIN(TestLookupList)
#include "tst_lookuplist.moc"
