// The program's icon, the same picture as "orvalt16.ico" beside the program,
// built into the program so that every window has it even when the file is
// missing.
#pragma once

#include <QIcon>

namespace orvalt::ui {

QIcon programIcon();

}  // namespace orvalt::ui
