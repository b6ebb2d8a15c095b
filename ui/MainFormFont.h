#pragma once

#include "forms/Fonts.h"

// The main window's font, which the forms it owns share: "Generate Cue" is
// the tightest caption on its buttons.
inline QFont mainFormFont()
{
    return formFont(QStringLiteral("Generate Cue"), 1215);
}
