#include "Corvanite.Painted.h"
#include <QtCore/qglobal.h>
#include <queue>
