// The field creators: class, kind, names, label, size, display width and format of each field.

#include "TestEnv.h"

#include "data/FieldFactory.h"

#include <functional>

using Creator = std::function<TField *(TClientDataSet *)>;
// Registers the creator type with Qt's meta-type system, so that the data table can hold it in a
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(Creator)

class TestFieldFactory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void creatorsSetTheirFields_data();
    void creatorsSetTheirFields();
    void fieldsComeInCreationOrder();
    void lookupFieldReadsItsCache();
    void openSetRefusesNewFields();
};

// Each row pairs a creator with the field it should make: data type, kind, size, display width and
// display format. Float and integer rows put 0 in the size column, which is not checked for them.
// Float fields expect width 10 and format "0.00", except the amount field with "0.###" and the
// explicit "0.0". Date-time expects width 18 and boolean width 5.
void TestFieldFactory::creatorsSetTheirFields_data()
{
    QTest::addColumn<Creator>("create");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("format");
    // The kinds are cast to int so they travel through int columns and compare as plain numbers
    // against FieldKind().
    const auto data = int(fkData), calc = int(fkCalculated), lookup = int(fkLookup);
    // Every creator gets the same field name, so the test can check field name, label and
    // component name against one string.
    const QString name = QStringLiteral("amount");
    QTest::newRow("CreateFloatField") << Creator([=](TClientDataSet *d) { return CreateFloatField(d, name, fkCalculated, QStringLiteral("0.0")); })
                                      << int(ftFloat) << calc << 0 << 10 << "0.0";
    QTest::newRow("AddFloatField") << Creator([=](TClientDataSet *d) { return AddFloatField(d, name); }) << int(ftFloat) << data << 0 << 10 << "0.00";
    QTest::newRow("AddCalcFloatField") << Creator([=](TClientDataSet *d) { return AddCalcFloatField(d, name); }) << int(ftFloat) << calc << 0 << 10 << "0.00";
    QTest::newRow("AddAmountField") << Creator([=](TClientDataSet *d) { return AddAmountField(d, name); }) << int(ftFloat) << data << 0 << 10 << "0.###";
    QTest::newRow("CreateStringField") << Creator([=](TClientDataSet *d) { return CreateStringField(d, name, fkCalculated, 30, 12); })
                                       << int(ftString) << calc << 30 << 12 << "";
    // A display width of 0 makes the width fall back to the size: 255 in, 255 expected, and
    // likewise 10 for the calculated and lookup rows.
    QTest::newRow("AddStringField width 0") << Creator([=](TClientDataSet *d) { return AddStringField(d, name, 255, 0); })
                                            << int(ftString) << data << 255 << 255 << "";
    QTest::newRow("AddCalcStringField") << Creator([=](TClientDataSet *d) { return AddCalcStringField(d, name, 10, 0); })
                                        << int(ftString) << calc << 10 << 10 << "";
    QTest::newRow("CreateWideStringField") << Creator([=](TClientDataSet *d) { return CreateWideStringField(d, name, fkData, 40, 5); })
                                           << int(ftWideString) << data << 40 << 5 << "";
    QTest::newRow("AddWideStringField") << Creator([=](TClientDataSet *d) { return AddWideStringField(d, name, 255, 0); })
                                        << int(ftWideString) << data << 255 << 255 << "";
    QTest::newRow("AddLookupField") << Creator([=](TClientDataSet *d) {
        // The set looks up into itself here; this row checks only the shape of the field, and
        // lookupFieldReadsItsCache checks the lookup itself.
        return AddLookupField(d, d, name, QStringLiteral("idgoods"), QStringLiteral("idgoods"), QStringLiteral("ed"), 10, 0);
    }) << int(ftString) << lookup << 10 << 10 << "";
    QTest::newRow("CreateIntegerField") << Creator([=](TClientDataSet *d) { return CreateIntegerField(d, name, fkCalculated); })
                                        << int(ftInteger) << calc << 0 << 10 << "";
    QTest::newRow("AddIntegerField") << Creator([=](TClientDataSet *d) { return AddIntegerField(d, name); }) << int(ftInteger) << data << 0 << 10 << "";
    QTest::newRow("AddDateTimeField") << Creator([=](TClientDataSet *d) { return AddDateTimeField(d, name); }) << int(ftDateTime) << data << 0 << 18 << "";
    QTest::newRow("AddBooleanField") << Creator([=](TClientDataSet *d) { return AddBooleanField(d, name); }) << int(ftBoolean) << data << 0 << 5 << "";
}

// Each creator runs twice, once on a named set and once on an unnamed one. The component name is
// the set name followed by the field name, so "cdstDetailsamount" for the named set and plain
// "amount" for the unnamed one. Every field must belong to its set and be found there by
// FieldByName.
void TestFieldFactory::creatorsSetTheirFields()
{
    QFETCH(Creator, create);
    QFETCH(int, type);
    QFETCH(int, kind);
    QFETCH(int, size);
    QFETCH(int, width);
    QFETCH(QString, format);
    // The empty set name shows that nothing but the field name is left when the set has no name.
    for (const QString &setName : {QStringLiteral("cdstDetails"), QString()}) {
        TClientDataSet ds;
        ds.SetName(setName);
        TField *field = create(&ds);
        QCOMPARE(int(field->DataType()), type);
        QCOMPARE(int(field->FieldKind()), kind);
        QCOMPARE(field->FieldName(), QStringLiteral("amount"));
        QCOMPARE(field->DisplayLabel(), QStringLiteral("amount"));
        QCOMPARE(field->Name(), setName + QStringLiteral("amount"));
        QCOMPARE(field->DataSet(), &ds);
        QCOMPARE(ds.FieldByName(QStringLiteral("amount")), field);
        // Only string fields have their size compared, because the other rows carry 0 in that
        // column.
        if (type == int(ftString) || type == int(ftWideString))
            QCOMPARE(field->Size(), size);
        QCOMPARE(field->DisplayWidth(), width);
        QCOMPARE(field->DisplayFormat(), format);
    }
}

// Fields() lists fields in the order they were added, each named with the set's prefix. Once the
// set is created, a record using the last field can be appended and posted.
void TestFieldFactory::fieldsComeInCreationOrder()
{
    TClientDataSet ds;
    ds.SetName(QStringLiteral("cdstActs"));
    AddIntegerField(&ds, QStringLiteral("ID"));
    AddStringField(&ds, QStringLiteral("actname"), 255, 0);
    AddStringField(&ds, QStringLiteral("actcap"), 255, 0);
    AddStringField(&ds, QStringLiteral("shortcut"), 255, 0);
    QStringList names;
    for (const TField *f : ds.Fields())
        names << f->Name();
    QCOMPARE(names, (QStringList{"cdstActsID", "cdstActsactname", "cdstActsactcap", "cdstActsshortcut"}));
    // The set is created only after all fields exist; openSetRefusesNewFields shows that adding a
    // field afterwards throws.
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("shortcut"))->SetValue(QStringLiteral("Ctrl+N"));
    ds.Post();
    QCOMPARE(ds.RecordCount(), 1);
}

// edizm is the lookup source, with one record whose ed is "кг" and whose idgoods is 4. find holds
// an idgoods key and a lookup field that turns that key into the matching ed text.
void TestFieldFactory::lookupFieldReadsItsCache()
{
    TClientDataSet edizm;
    AddStringField(&edizm, QStringLiteral("ed"), 10, 0);
    AddIntegerField(&edizm, QStringLiteral("idgoods"));
    // The source is created and filled before any record of find asks it for a value.
    edizm.CreateDataSet();
    edizm.Append();
    edizm.FieldByName(QStringLiteral("ed"))->SetValue(QStringLiteral("кг"));
    edizm.FieldByName(QStringLiteral("idgoods"))->SetValue(4);
    edizm.Post();

    TClientDataSet find;
    find.SetName(QStringLiteral("cdstFind"));
    AddIntegerField(&find, QStringLiteral("idgoods"));
    // The key field and the lookup key are both idgoods, the result field is ed, and the size and
    // display width are both 10. The returned field is used directly, with no lookup by name.
    TStringField *ed = AddLookupField(&find, &edizm, QStringLiteral("edizm"), QStringLiteral("idgoods"),
                                      QStringLiteral("idgoods"), QStringLiteral("ed"), 10, 10);
    QVERIFY(ed->LookupCache());
    QCOMPARE(ed->LookupDataSet(), &edizm);
    QCOMPARE(ed->LookupResultField(), QStringLiteral("ed"));
    AddFloatField(&find, QStringLiteral("price"));
    find.CreateDataSet();
    find.Append();
    find.FieldByName(QStringLiteral("idgoods"))->SetValue(4);
    find.FieldByName(QStringLiteral("price"))->SetValue(2.5);
    find.Post();
    // After the post, key 4 matches the single edizm record, so the lookup field reads its ed.
    QCOMPARE(ed->AsString(), QStringLiteral("кг"));
    // Under the Russian locale the decimal separator is a comma, so the default "0.00" format
    // shows 2.5 as "2,50".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(find.FieldByName(QStringLiteral("price"))->DisplayText(), QStringLiteral("2,50"));
    // The C locale comes back so that later tests see numbers without locale separators.
    QLocale::setDefault(QLocale::c());
}

// Once CreateDataSet has run, adding a field throws EDatabaseError, with a message that names the
// set. The refused field is not kept, so the count stays at 1.
void TestFieldFactory::openSetRefusesNewFields()
{
    TClientDataSet ds;
    ds.SetName(QStringLiteral("cdstSales"));
    AddIntegerField(&ds, QStringLiteral("idsl"));
    ds.CreateDataSet();
    try {
        AddBooleanField(&ds, QStringLiteral("done"));
        QFAIL("no exception");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.Message().contains(QStringLiteral("cdstSales")));
    }
    QCOMPARE(ds.FieldCount(), 1);
    // The open set also refuses "IDSL", a name that differs from the existing idsl only in letter
    // case.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, AddIntegerField(&ds, QStringLiteral("IDSL")));
}

RZ_TEST_MAIN(TestFieldFactory)
#include "tst_fieldfactory.moc"
