#pragma once

#include <QByteArray>
#include <cstddef>
#include <vector>

// The index in `wanted` (lower-case extensions, no dot) of the extension
// `name` (of `length` bytes) ends with, or -1. Compared on the name's own
// bytes, so an entry that cannot match costs no allocation and no decoding.
inline int matchExtension(const char* name, std::size_t length,
                          const std::vector<QByteArray>& wanted)
{
    const auto asciiLower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const char* dot = name + length;
    while (dot != name && *dot != '.')
        --dot;
    if (*dot != '.')
        return -1;
    const std::size_t extensionLength = length - static_cast<std::size_t>(dot - name) - 1;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const QByteArray& extension = wanted[i];
        if (static_cast<std::size_t>(extension.size()) != extensionLength)
            continue;
        std::size_t k = 0;
        while (k < extensionLength &&
               asciiLower(dot[1 + k]) == extension[static_cast<qsizetype>(k)])
            ++k;
        if (k == extensionLength)
            return static_cast<int>(i);
    }
    return -1;
}
