#pragma once

#include "core/DiscReport.h"
#include "host/Result.h"

#include <QList>
#include <QString>

class HostServices;

// One change a repair made, tied to the line of the sheet it changed.
struct SheetMend
{
    int line = 0; // 0 for the sheet as a whole
    QString text; // "FILE \"game.BIN\" names game.bin, whose name differs only in letter case"
};

struct SheetRepair
{
    QString text;           // the mended sheet, in the writer's form
    QList<SheetMend> mends; // in line order
    DiscReport after;       // the mended sheet's check
};

// Mends the sheet at `sheetPath` where the mend is certain: a name that
// matches a file in letter case only; a missing file when the folder holds
// exactly one unlisted file of its extension (.bin, .img and .raw count as
// one) whose size fits the sheet; a FILE type that contradicts the content;
// and the text itself (keyword case, byte-order mark, line ends, encoding,
// quoting; lines no consumer here reads are left out). Never moves an INDEX. Fails when the sheet
// cannot be read. Reads through `host`'s const methods only and writes nothing.
Result<SheetRepair> repairSheet(const QString& sheetPath, const HostServices& host);
