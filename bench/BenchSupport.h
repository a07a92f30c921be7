#pragma once
// Small helpers shared by the benchmarks: a fatal error, the time of a piece of work, a median, and
// the one form of a ratio line.

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace bench {

[[noreturn]] inline void die(const char *program, const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(message));
    std::exit(1);
}

inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Prints one measure's ratio in the form bench/run-all reads from every benchmark:
//   NAME  DETAILS   ratio R (target <= T)
// with "  OVER" after it when R passes T. NAME holds no two blanks in a row and at least two follow
// it; a target of 0 prints "(no target)": a figure to look at, held to nothing.
inline void printRatio(const QString &name, const QString &details, double ratio, double target)
{
    std::printf("%-44s  %s   ratio %5.2f", qPrintable(name), qPrintable(details), ratio);
    if (target > 0)
        std::printf(" (target <= %g)%s\n", target, ratio <= target ? "" : "  OVER");
    else
        std::printf(" (no target)\n");
}

// Runs baseline and measured work in turn, after one warm-up of each, so a busy machine slows both
// alike; `between` runs untimed after each measured run but the last. Prints the medians and their
// ratio against the target (none when it is 0); returns the ratio.
inline double compare(const char *what, int runs, double target, const char *baselineLabel, const char *measuredLabel,
                      const std::function<void()> &baseline, const std::function<void()> &measured,
                      const std::function<void()> &between = {})
{
    baseline();
    measured();
    std::vector<double> base, ours;
    for (int i = 0; i < runs; ++i) {
        if (between)
            between();
        base.push_back(timeMs(baseline));
        ours.push_back(timeMs(measured));
    }
    const double baselineMs = median(base);
    const double measuredMs = median(ours);
    const double ratio = measuredMs / baselineMs;
    printRatio(QString::fromUtf8(what),
               QString::asprintf("%s %9.2f ms   %s %9.2f ms", baselineLabel, baselineMs, measuredLabel, measuredMs), ratio,
               target);
    return ratio;
}

}
