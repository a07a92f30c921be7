// The column arrays of the row store: values survive every growth and trim, on the heap and in
// mappings of their own, and copies are their own.

#include "TestEnv.h"
#include "platform/dataset/PodArray.h"

#include <QTest>

class TestPodArray : public QObject
{
    Q_OBJECT

    static quint64 valueAt(size_t i) { return i * 2654435761u + 7; }

    template <class T>
    static bool holdsPattern(const PodArray<T> &a, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            if (a[i] != T(valueAt(i)))
                return false;
        return true;
    }

private slots:
    // Grown a row at a time, in parts and at once, across the size from which an array is a
    // mapping of its own, then trimmed back below it: every value stays where it was.
    void valuesSurviveGrowthAndTrim_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("in parts") << 3001;
        QTest::newRow("at once") << 600000;
    }

    void valuesSurviveGrowthAndTrim()
    {
        QFETCH(int, step);
        PodArray<quint64> a;
        const size_t total = 600000; // 4.8 MB
        while (a.size() < total) {
            const size_t from = a.size();
            const size_t to = std::min(total, from + size_t(step));
            if (step == 1) {
                a.push_back(valueAt(from));
            } else {
                a.resize(to);
                for (size_t i = from; i < to; ++i)
                    a[i] = valueAt(i);
            }
        }
        QVERIFY(a.capacity() >= total);
        QVERIFY(holdsPattern(a, 0, total));
        a.resize(total / 2 + 3);
        a.shrink_to_fit();
        QVERIFY(a.capacity() < total / 2 + 1024);
        QVERIFY(holdsPattern(a, 0, total / 2 + 3));
        a.resize(1000); // far below the mapping size: back on the heap
        a.shrink_to_fit();
        QCOMPARE(a.capacity(), size_t(1000));
        QVERIFY(holdsPattern(a, 0, 1000));
        a.resize(2000, 5);
        QCOMPARE(a[1999], quint64(5));
        QVERIFY(holdsPattern(a, 0, 1000));
    }

    void copiesAndMovesAreTheirOwn()
    {
        for (size_t count : {size_t(10), size_t(400000)}) {
            PodArray<char16_t> a;
            for (size_t i = 0; i < count; ++i)
                a.push_back(char16_t(valueAt(i)));
            PodArray<char16_t> copy = a;
            copy[0] = u'x';
            QVERIFY(holdsPattern(a, 0, count));
            QCOMPARE(copy.size(), count);
            QVERIFY(holdsPattern(copy, 1, count));
            PodArray<char16_t> moved = std::move(copy);
            QCOMPARE(moved[0], u'x');
            QCOMPARE(copy.size(), size_t(0));
            moved = a; // assigned over values of its own
            QVERIFY(holdsPattern(moved, 0, count));
            a.clear();
            QVERIFY(a.empty());
            QVERIFY(a.capacity() >= count); // the room stays for the next rows
            const char16_t more[] = {u'a', u'b'};
            a.append(more, 2);
            QCOMPARE(a.size(), size_t(2));
            QCOMPARE(a[1], u'b');
        }
    }
};

RZ_TEST_MAIN(TestPodArray)
#include "tst_podarray.moc"
