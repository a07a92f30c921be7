#include "TestEnv.h"
class TestCommandBus : public QObject { Q_OBJECT private Q_SLOTS: void x() { QVERIFY(true); } };
RZ_TEST_MAIN(TestCommandBus)
#include "tst_commandbus.moc"
