#include "tools/SatConvCommand.h"

SatConvCommand buildSatConvCommand(const QString& programFolder, const QString& isoPath,
                                   const QString& areaCode, HostFlavour flavour)
{
    SatConvCommand command;
    command.program = programFolder + separatorOf(flavour) + QStringLiteral("satconv");
    command.arguments = QStringList{isoPath, QStringLiteral("-c") + areaCode};
    command.text =
        command.program + QStringLiteral(" \"") + isoPath + QStringLiteral("\" -c") + areaCode;
    return command;
}
