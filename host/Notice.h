#pragma once

#include "host/Result.h"

#include <QString>

// Notice styles understood by Host::ShowNotice.
enum NoticeStyle : int
{
    NoticePlain = 0,    // OK button, no icon
    NoticeWarning = 48, // OK button with the warning icon
};

// A notice for the user, as Host::ShowNotice takes it: what the core returns
// when something went wrong, for the window or the console to show.
struct Notice
{
    QString text;
    int style = NoticeWarning;
    QString title;

    bool operator==(const Notice& other) const
    {
        return text == other.text && style == other.style && title == other.title;
    }
};

// What a core operation that may refuse yields: its value, or the notice
// saying why there is none.
template <class T> using Noticed = Result<T, Notice>;
