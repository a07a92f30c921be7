/*
 * Records the moment of the latest key press anywhere in the application. Watch installs one event
 * filter on the QCoreApplication, held through a function-local static QPointer, and Paused reads
 * the time elapsed since that press. The filter only notes the press and never consumes the event.
 */
#include "TypingPause.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>

namespace {

class KeyWatch : public QObject
{
public:
    using QObject::QObject;
    // Gives -1 until the first key press, and Paused counts -1 as a pause.
    qint64 sinceLastKey() const { return m_lastKey.isValid() ? m_lastKey.elapsed() : -1; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            m_lastKey.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_lastKey;
};

QPointer<KeyWatch> &watch()
{
    static QPointer<KeyWatch> instance;
    return instance;
}

} // namespace

void typing::Watch()
{
    if (watch() || !QCoreApplication::instance())
        return;
    watch() = new KeyWatch(QCoreApplication::instance()); // goes with the application
    QCoreApplication::instance()->installEventFilter(watch());
}

bool typing::Paused(int ms)
{
    const qint64 since = watch() ? watch()->sinceLastKey() : -1;
    return since < 0 || since >= ms;
}
