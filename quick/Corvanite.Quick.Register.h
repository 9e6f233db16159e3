#pragma once
// Makes the Qt Quick control known to QML: "import Corvanite 1.0" gives the
// type Spreadsheet (TFmxCorvanite). Call once before the engine loads a
// scene; later calls do nothing.

#include "Corvanite.Qt.Export.h"

namespace corvanite {

CORVANITE_QT_API void RegisterCorvaniteQuickTypes();

}  // namespace corvanite
