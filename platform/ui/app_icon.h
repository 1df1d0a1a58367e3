#pragma once

#include <QIcon>

namespace tembrix {

// The icon resource with this id (128: the application icon), or an empty icon. Needs the
// QApplication.
QIcon loadIcon(int id);

}  // namespace tembrix
