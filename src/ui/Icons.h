#pragma once

#include <QIcon>

#include "resources/CommandIds.h"

// Icons drawn for this program as vector paintings, sharp at every size and
// pixel ratio; none depends on an installed theme.
QIcon ProgramIcon();
// The toolbar picture of a command; a null icon for a command without one.
QIcon CommandIcon(CommandId command);
