#pragma once
// The library is built with hidden symbols; what hosts and tests call through
// a control's shared library is marked for export.
#define CORVANITE_QT_API __attribute__((visibility("default")))
