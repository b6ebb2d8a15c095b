#pragma once

#include <QString>
#include <functional>

// Where a piece of work is, as the work tells it: at `step` of `steps`
// (counted from 1), at what (`name`: a file, a disc), and how far into that
// step (`fraction`, 0 to 1; below 0 when it cannot tell). The one shape in
// which the core's long calls (a check, a preparation, a CHD or an archive
// read, a verify run) tell how far they are and hear that they are to stop:
// a job forwards it to its JobControl, the console to its line.
struct Progress
{
    int step = 1;
    int steps = 1;
    QString name;
    double fraction = 0;

    // The part of the whole work done, 0 to 1.
    double whole() const
    {
        const double within = fraction < 0 ? 0 : fraction;
        return steps > 0 ? (step - 1 + within) / steps : within;
    }
};

// Told often; returns whether to go on. An empty callback never stops.
using ProgressCallback = std::function<bool(const Progress&)>;

// Whether work told of `progress` goes on: yes where nobody asks.
inline bool goOn(const ProgressCallback& callback, const Progress& progress)
{
    return !callback || callback(progress);
}
