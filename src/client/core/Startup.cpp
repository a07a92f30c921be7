/*
 * Runs the registered start steps in order and undoes them in reverse. m_started counts the steps
 * whose start returned, so Stop and StartedModules cover exactly those steps.
 */
#include "Startup.h"

#include "core/SpecialFolder.h"
#include "platform/CrashReporter.h"

void TStartupSequence::Add(const QString &module, std::function<void()> start, std::function<void()> stop)
{
    m_steps.push_back({module, std::move(start), std::move(stop)});
}

void TStartupSequence::Start()
{
    // A step without a start function still counts as started.
    for (; m_started < m_steps.size(); ++m_started) {
        try {
            if (m_steps[m_started].start)
                m_steps[m_started].start();
        } catch (...) {
            // The failing step is not yet counted, so only the earlier steps are stopped before
            // the exception is rethrown.
            Stop();
            throw;
        }
    }
}

void TStartupSequence::Stop()
{
    while (m_started > 0) {
        // The count drops before each stop, so a second Stop finds zero and does nothing.
        const Step &step = m_steps[--m_started];
        if (step.stop)
            step.stop();
    }
}

QStringList TStartupSequence::StartedModules() const
{
    QStringList names;
    for (size_t i = 0; i < m_started; ++i)
        names << m_steps[i].module;
    return names;
}

void CommandStartup()
{
    QString folder;
    GetDocumentsFolder(folder);
    CrashReporter::SetOutputFolder(folder);
    CrashReporter::SetEmailSendMode(2);
}
