// Client data sets in memory: created empty, emptied, written to and read from XML data packet
// files; data sources notifying controls; display text of fields under the user's locale.

#include "DataSetTestUtil.h"
#include "TestEnv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// QVERIFY returns from this void helper when the open fails, so the caller goes on, but QTest
// still records the failure; WriteOnly truncates a file already at the path.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// One field of each type with awkward values, Null included.
std::unique_ptr<TClientDataSet> makeEveryType()
{
    // Fields must all be added before CreateDataSet. The rows are one full row, one with a Null
    // string and a time-only value, and one where every value is Null.
    auto ds = std::make_unique<TClientDataSet>();
    addField<TIntegerField>(*ds, QStringLiteral("ID"));
    addField<TStringField>(*ds, QStringLiteral("actname"), 255);
    addField<TWideStringField>(*ds, QStringLiteral("wide"), 60);
    addField<TFloatField>(*ds, QStringLiteral("price"));
    addField<TDateTimeField>(*ds, QStringLiteral("stamp"));
    addField<TBooleanField>(*ds, QStringLiteral("done"));
    ds->CreateDataSet();
    // Values go to the fields in the order they were added. The wide text holds characters XML
    // must escape (&, <, >, quote, newline) and non-ASCII letters, so packetRoundTrip can check
    // the file stays ASCII and still reads back equal.
    appendRow(*ds, {1, QStringLiteral("actNewSale"), QStringLiteral("Продажа «быстро» & <вдруг> \"кавычки\"\nстрока"),
                    -1234.5678, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7)), true});
    appendRow(*ds, {-2, QString(), QStringLiteral("Ї ґ є — 😀"), 0.1, QTime(14, 5, 9), false});
    // An all-Null row must be written as a bare <ROW/>, since Null values get no attribute.
    appendRow(*ds, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    return ds;
}

// Walks from First to Eof, so it leaves the cursor at Eof. Values are taken in Fields() order, so
// two sets compare equal only if their fields are in the same order.
QList<QVariantList> allRows(TClientDataSet &ds)
{
    // Each inner list is one record's values, one per field.
    QList<QVariantList> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QVariantList row;
        for (TField *f : ds.Fields())
            row << f->Value();
        rows << row;
    }
    return rows;
}

} // namespace

class TestDataSetPacket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // init runs before each test, so every test starts under the Russian locale. displayText's
    // expectations in the russian column rely on it.
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // cleanup runs after each test and restores the C locale, undoing the switch to English inside
    // displayText.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void packetRoundTrip();
    void loadedPacketKeepsItsFields();
    void packetOfAnotherWriterLoads();
    void malformedFileRaisesAndKeepsTheSet_data();
    void malformedFileRaisesAndKeepsTheSet();
    void emptyDataSetKeepsTheFields();
    void disabledControlsNestAndRefreshOnce();
    void linkedObjectsMayGoFirst();
    void displayText_data();
    void displayText();
};

// Saves every field type and Null, checks the packet text, then loads it into a fresh set and
// compares row by row.
void TestDataSetPacket::packetRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HotKey.xml"));
    auto ds = makeEveryType();
    ds->SaveToFile(path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("<DATAPACKET Version=\"2.0\">"));
    QVERIFY(text.contains("<FIELD attrname=\"actname\" fieldtype=\"string\" WIDTH=\"255\"/>"));
    // The wide field's size 60 is written as WIDTH 120, twice the size. Loading halves it back to
    // 60, as checked below.
    QVERIFY(text.contains("<FIELD attrname=\"wide\" fieldtype=\"string.uni\" WIDTH=\"120\"/>"));
    QVERIFY(text.contains("<PARAMS/>"));
    QVERIFY(text.contains("<ROW ID=\"1\" actname=\"actNewSale\""));
    // The date is written as yyyyMMdd, then T, then the time. The milliseconds follow the seconds
    // with no separator, padded to three digits: 7 ms gives 58007.
    QVERIFY(text.contains("stamp=\"20240229T23:59:58007\""));
    QVERIFY(text.contains("<ROW/>")); // Null values have no attribute
    // Every byte must be below 0x80, so any non-ASCII text has to reach the file in escaped form.
    for (char c : text)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "the packet keeps to ASCII");

    TClientDataSet loaded;
    loaded.LoadFromFile(path);
    QCOMPARE(loaded.FieldCount(), 6);
    QCOMPARE(loaded.FieldByName(QStringLiteral("actname"))->Size(), 255);
    QCOMPARE(loaded.FieldByName(QStringLiteral("wide"))->DataType(), ftWideString);
    QCOMPARE(loaded.FieldByName(QStringLiteral("wide"))->Size(), 60);
    QCOMPARE(loaded.FieldByName(QStringLiteral("stamp"))->DataType(), ftDateTime);
    // Rows read from a file are not logged as changes.
    QCOMPARE(loaded.ChangeCount(), 0);
    // The float -1234.5678 and the 7 ms timestamp must come back exactly for the rows to compare
    // equal.
    QCOMPARE(allRows(loaded), allRows(*ds));
}

// Field names in the file differ in case from the names used here, so FindField and the index must
// match names regardless of case.
void TestDataSetPacket::loadedPacketKeepsItsFields()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HotKey.xml"));
    writeFile(path, "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                    "<FIELD attrname=\"ActName\" fieldtype=\"string\" WIDTH=\"255\"/>"
                    "<FIELD attrname=\"shortcut\" fieldtype=\"string\" WIDTH=\"255\"/>"
                    "<FIELD attrname=\"extra\" fieldtype=\"i4\"/>"
                    "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                    "<ROW ActName=\"actPay\" shortcut=\"Ctrl+P\" extra=\"5\"/><ROW ActName=\"actFind\"/>"
                    "</ROWDATA></DATAPACKET>");
    TClientDataSet table;
    table.LoadFromFile(path);
    QVERIFY(table.FindField(QStringLiteral("actname")));
    QVERIFY(table.FindField(QStringLiteral("EXTRA")));
    table.SetLogChanges(false);
    // The case-insensitive index lets FindKey with ACTPAY find actPay.
    table.AddIndex(QStringLiteral("indxActname"), QStringLiteral("actname"), ixCaseInsensitive);
    table.SetIndexName(QStringLiteral("indxActname"));
    QVERIFY(table.FindKey({QStringLiteral("ACTPAY")}));
    QCOMPARE(table.FieldByName(QStringLiteral("shortcut"))->AsString(), QStringLiteral("Ctrl+P"));
    appendRow(table, {QStringLiteral("actNew"), QStringLiteral("F2")});
    table.SaveToFile(path);
    TClientDataSet again;
    again.LoadFromFile(path);
    // Two rows from the file plus the appended one.
    QCOMPARE(again.RecordCount(), 3);
    // The appended row gave no value for extra, so its lookup yields Null.
    QCOMPARE(again.Lookup(QStringLiteral("actname"), QStringLiteral("actNew"), QStringLiteral("extra")), QVariant());
    QCOMPARE(again.Lookup(QStringLiteral("actname"), QStringLiteral("actPay"), QStringLiteral("extra")), QVariant(5));

    // Into fields made in code: they bind by name, further fields of the file are left out.
    TClientDataSet acts;
    // With a field made in code before the load, only that field binds, by name. The file's other
    // columns are dropped, but all 3 rows still load.
    addField<TStringField>(acts, QStringLiteral("shortcut"), 255);
    acts.LoadFromFile(path);
    QCOMPARE(acts.FieldCount(), 1);
    QCOMPARE(acts.RecordCount(), 3);
}

// The file carries attributes this writer does not produce: encoding, required, CHANGE_LOG, LCID
// and RowState. None of them may stop the load.
void TestDataSetPacket::packetOfAnotherWriterLoads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.xml"));
    writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\">\n"
                    "<METADATA><FIELDS><FIELD attrname=\"n\" fieldtype=\"i2\" required=\"true\"/>"
                    "<FIELD attrname=\"d\" fieldtype=\"date\"/><FIELD attrname=\"t\" fieldtype=\"time\"/>"
                    "<FIELD attrname=\"s\" fieldtype=\"string.uni\" WIDTH=\"20\"/><FIELD attrname=\"b\" fieldtype=\"boolean\"/>"
                    "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4\" LCID=\"1049\"/></METADATA>\n<ROWDATA>"
                    "<ROW RowState=\"4\" n=\"7\" d=\"20240131\" t=\"08:15:00000\" s=\"\xd0\x9f\xd1\x80\xd0\xb8&#x432;et\" b=\"FALSE\"/>"
                    "</ROWDATA></DATAPACKET>");
    TClientDataSet ds;
    ds.LoadFromFile(path);
    QCOMPARE(ds.FieldByName(QStringLiteral("n"))->AsInteger(), 7);
    QCOMPARE(ds.FieldByName(QStringLiteral("d"))->AsDateTime(), QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
    QCOMPARE(ds.FieldByName(QStringLiteral("t"))->AsDateTime().time(), QTime(8, 15));
    QCOMPARE(ds.FieldByName(QStringLiteral("s"))->AsString(), QStringLiteral("Привet"));
    // WIDTH 20 on a string.uni field loads as size 10, the same halving as in packetRoundTrip.
    QCOMPARE(ds.FieldByName(QStringLiteral("s"))->Size(), 10);
    // FALSE must load as a value, not as Null.
    QVERIFY(!ds.FieldByName(QStringLiteral("b"))->IsNull());
}

// Each case must make LoadFromFile throw EDatabaseError. Cut short has no closing tags. Field
// twice repeats a and A, which clash because names match regardless of case. Missing file leaves
// the text empty so nothing is written.
void TestDataSetPacket::malformedFileRaisesAndKeepsTheSet_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray head = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/>";
    QTest::newRow("not XML") << QByteArray("this is not a packet");
    QTest::newRow("cut short") << QByteArray(head + "</FIELDS></METADATA><ROWDATA><ROW a=\"1\"/>");
    QTest::newRow("another root") << QByteArray("<PACKET/>");
    QTest::newRow("no fields") << QByteArray("<DATAPACKET><METADATA><FIELDS/></METADATA><ROWDATA/></DATAPACKET>");
    QTest::newRow("rows before fields") << QByteArray("<DATAPACKET><ROWDATA/></DATAPACKET>");
    QTest::newRow("unknown type") << QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"blob\"/></FIELDS></METADATA></DATAPACKET>");
    QTest::newRow("bad integer") << QByteArray(head + "</FIELDS></METADATA><ROWDATA><ROW a=\"x1\"/></ROWDATA></DATAPACKET>");
    QTest::newRow("field twice") << QByteArray(head + "<FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>");
    QTest::newRow("missing file") << QByteArray();
}

void TestDataSetPacket::malformedFileRaisesAndKeepsTheSet()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.xml"));
    // An empty text means the file is never created.
    if (!text.isEmpty())
        writeFile(path, text);
    // The set is active with one row before the load, and after the failed load it must still hold
    // that row unchanged.
    auto ds = makeGoods({{1, QStringLiteral("a"), 1.0, 1.0}});
    try {
        ds->LoadFromFile(path);
        QFAIL("no exception");
    } catch (const EDatabaseError &e) {
        // The error message must name the file's path, and it is shown if the check fails.
        QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
    }
    QVERIFY(ds->Active());
    QCOMPARE(ds->RecordCount(), 1);
    QCOMPARE(ds->FieldByName(QStringLiteral("mark"))->AsString(), QStringLiteral("a"));
}

// EmptyDataSet is called while an edit is pending. The edit must be dropped rather than posted, no
// change stays logged, and all 4 fields remain usable.
void TestDataSetPacket::emptyDataSetKeepsTheFields()
{
    auto ds = makeGoods({{1, QStringLiteral("a"), 1.0, 1.0}, {2, QStringLiteral("b"), 1.0, 1.0}});
    ds->Edit();
    ds->FieldByName(QStringLiteral("mark"))->SetValue(QStringLiteral("c"));
    ds->EmptyDataSet();
    QVERIFY(ds->Active());
    QCOMPARE(ds->State(), dsBrowse);
    QCOMPARE(ds->RecordCount(), 0);
    QCOMPARE(ds->ChangeCount(), 0);
    QCOMPARE(ds->FieldCount(), 4);
    // After emptying, appending must still work: only the new row's idgoods 3 remains.
    appendRow(*ds, {3, QStringLiteral("d")});
    QCOMPARE(column(*ds, QStringLiteral("idgoods")), QVariantList{3});
}

// DisableControls and the guard nest as a count. Leaving the inner guard brings it from 2 to 1, so
// no signal may fire yet.
void TestDataSetPacket::disabledControlsNestAndRefreshOnce()
{
    auto ds = makeGoods({{1, QStringLiteral("a"), 1.0, 1.0}, {2, QStringLiteral("b"), 1.0, 1.0}});
    TDataSource source;
    source.SetDataSet(ds.get());
    QSignalSpy changed(&source, &TDataSource::DataSetChanged);
    QSignalSpy scrolled(&source, &TDataSource::DataSetScrolled);
    QSignalSpy state(&source, &TDataSource::StateChanged);
    ds->DisableControls();
    {
        DisableControlsGuard inner(*ds);
        // Last moves the cursor while controls are disabled, yet no DataSetScrolled may follow
        // when they are enabled again.
        ds->Last();
        appendRow(*ds, {3});
        QVERIFY(ds->ControlsDisabled());
    }
    QCOMPARE(changed.count() + scrolled.count() + state.count(), 0); // still disabled once
    ds->Edit();
    // Reaching zero emits DataSetChanged once, plus StateChanged once, because the state went from
    // browse to edit while disabled.
    ds->EnableControls();
    QVERIFY(!ds->ControlsDisabled());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.count(), 1); // browse before, edit now
    QCOMPARE(scrolled.count(), 0);
    // An extra EnableControls must not drive the count below zero or emit again.
    ds->EnableControls(); // unbalanced: ignored
    QCOMPARE(changed.count(), 1);
    try {
        // The guard's destructor enables controls while the exception unwinds, which gives the
        // second DataSetChanged.
        DisableControlsGuard guard(*ds);
        ds->Post();
        throw Exception(QStringLiteral("сбой"));
    } catch (const Exception &) {
    }
    QVERIFY(!ds->ControlsDisabled());
    QCOMPARE(changed.count(), 2);
}

// The source and the master are destroyed before the detail. Their links must be cleared, so
// nothing left behind refers to a freed object.
void TestDataSetPacket::linkedObjectsMayGoFirst()
{
    auto master = makeGoods({{1, QStringLiteral("a"), 1.0, 1.0}});
    auto source = std::make_unique<TDataSource>();
    source->SetDataSet(master.get());
    auto detail = makeGoods({{1, QStringLiteral("x"), 1.0, 1.0}, {2, QStringLiteral("y"), 1.0, 1.0}});
    detail->SetMasterSource(source.get());
    detail->SetMasterFields(QStringLiteral("idgoods"));
    // The detail follows the master's idgoods 1, so only one of its two rows shows.
    QCOMPARE(detail->RecordCount(), 1);
    // A set whose master source points back at itself is refused.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, master->SetMasterSource(source.get()));
    source.reset();
    QVERIFY(!detail->MasterSource());
    // After its source is gone, the detail must still move.
    detail->Next();
    master.reset();
    TDataSource orphan;
    {
        TClientDataSet gone;
        orphan.SetDataSet(&gone);
    }
    // A data source outliving its set must drop it and report dsInactive.
    QVERIFY(!orphan.DataSet());
    QCOMPARE(orphan.State(), dsInactive);
}

void TestDataSetPacket::displayText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("english");
    // The grouping separator is taken from the Russian locale rather than written out, since it is
    // not a plain space.
    const QString nbsp = QLocale(QLocale::Russian).groupSeparator();
    QTest::newRow("0.00") << int(ftFloat) << "0.00" << QVariant(12.5) << "12,50" << "12.50";
    // Rounding -0.005 to two places must give -0,01, not -0,00.
    QTest::newRow("0.00 negative") << int(ftFloat) << "0.00" << QVariant(-0.005) << "-0,01" << "-0.01";
    // 0.### drops trailing zeros, and the decimal separator with them: 2.0 shows as 2.
    QTest::newRow("0.### trims") << int(ftFloat) << "0.###" << QVariant(2.0) << "2" << "2";
    QTest::newRow("0.### rounds") << int(ftFloat) << "0.###" << QVariant(1.2345) << "1,235" << "1.235";
    // 0.125 rounded to two places shows as 0,13.
    QTest::newRow("0.##") << int(ftFloat) << "0.##" << QVariant(0.125) << "0,13" << "0.13";
    // A leading comma turns on digit grouping, and the text after the digits is copied as it is.
    QTest::newRow("grouping and text") << int(ftFloat) << ",0.00 руб" << QVariant(1234567.891)
                                       << QStringLiteral("1") + nbsp + QStringLiteral("234") + nbsp + QStringLiteral("567,89 руб") << "1,234,567.89 руб";
    QTest::newRow("no format") << int(ftFloat) << "" << QVariant(1234.5) << "1234,5" << "1234.5";
    QTest::newRow("null") << int(ftFloat) << "0.00" << QVariant() << "" << "";
    QTest::newRow("integer") << int(ftInteger) << "" << QVariant(123456) << "123456" << "123456";
    // Boolean text is the same in both locales.
    QTest::newRow("boolean") << int(ftBoolean) << "" << QVariant(true) << "True" << "True";
    QTest::newRow("date and time") << int(ftDateTime) << "" << QVariant(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)))
                                   << "01.03.2024 09:05:07" << "3/1/24 9:05:07 AM";
    // A date-only value shows no time part.
    QTest::newRow("date alone") << int(ftDateTime) << "" << QVariant(QDate(2024, 3, 1)) << "01.03.2024" << "3/1/24";
}

// Builds a one-field set of the row's type, then checks its text first under Russian and then
// under English.
void TestDataSetPacket::displayText()
{
    QFETCH(int, type);
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, russian);
    QFETCH(QString, english);
    TClientDataSet ds;
    TField *field = nullptr;
    switch (static_cast<TFieldType>(type)) {
    case ftFloat: field = addField<TFloatField>(ds, QStringLiteral("v")); break;
    case ftInteger: field = addField<TIntegerField>(ds, QStringLiteral("v")); break;
    case ftBoolean: field = addField<TBooleanField>(ds, QStringLiteral("v")); break;
    // The default branch serves ftDateTime, the only other type in the data.
    default: field = addField<TDateTimeField>(ds, QStringLiteral("v")); break;
    }
    // The format is set before CreateDataSet.
    field->SetDisplayFormat(format);
    ds.CreateDataSet();
    appendRow(ds, {value});
    QCOMPARE(field->DisplayText(), russian);
    // Text applied to record 0's stored value, with true, must match DisplayText.
    QCOMPARE(field->Text(ds.RecordValue(0, field), true), russian);
    // The locale changes after the row exists, so DisplayText must follow the current default
    // locale, not the one in force when the set was made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(field->DisplayText(), english);
}

RZ_TEST_MAIN(TestDataSetPacket)
#include "tst_datasetpacket.moc"
