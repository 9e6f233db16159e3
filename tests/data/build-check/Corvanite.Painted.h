#pragma once
// A core header that a user-interface header slipped into; the build check must refuse it.
#include <QPainter>
#include <cstdint>
#include "Corvanite.Types.h"
