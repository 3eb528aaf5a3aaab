#pragma once

#include "workbook/sheet.h"

#include <QString>

namespace qlkb::workbook {

// Why a workbook file is not read at all (missing, or larger than the limits allow); empty when it may be.
QString workbookFileRefusal(const QString &path, const ReadLimits &limits);

} // namespace qlkb::workbook
