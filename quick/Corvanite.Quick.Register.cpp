// The QML registration of the Qt Quick control.
#include "Corvanite.Quick.Register.h"

#include <QtQml/qqml.h>

#include "Corvanite.Spreadsheet.Fmx.h"

namespace corvanite {

void RegisterCorvaniteQuickTypes() {
  static const int kTypeId = qmlRegisterType<TFmxCorvanite>("Corvanite", 1, 0, "Spreadsheet");
  (void)kTypeId;
}

}  // namespace corvanite
