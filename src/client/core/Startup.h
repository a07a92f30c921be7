#pragma once
// The program's modules come up in a fixed order and go down in the reverse order. A step that fails
// stops the start: the steps already started are stopped again, last first, and the error goes on.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TStartupSequence
{
public:
    TStartupSequence() = default;
    TStartupSequence(const TStartupSequence &) = delete;
    TStartupSequence &operator=(const TStartupSequence &) = delete;
    ~TStartupSequence() { Stop(); }

    void Add(const QString &module, std::function<void()> start, std::function<void()> stop = {});
    void Start();
    // Stops the started modules, last started first. Safe to call twice.
    void Stop();
    QStringList StartedModules() const;

private:
    struct Step
    {
        QString module;
        std::function<void()> start;
        std::function<void()> stop;
    };
    std::vector<Step> m_steps;
    size_t m_started = 0;
};

// The work of the module Command at start-up: the crash reports go into the documents subfolder.
void CommandStartup();
