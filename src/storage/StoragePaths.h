#pragma once

#include <QString>

namespace StoragePaths {

// The per-user data folder + "Ebrinworks/Velorin". Nothing is created on disk.
QString defaultRoot();

} // namespace StoragePaths
