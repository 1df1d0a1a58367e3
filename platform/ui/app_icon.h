#pragma once

#include <QIcon>
#include <QImage>
#include <string>

namespace tembrix {

// The icon resource with this id (128: the application icon), or an empty icon. Needs the
// QApplication.
QIcon loadIcon(int id);

// The application icon at size x size pixels, as the window shows it; needs no QApplication
// (the build renders the installed PNG icons with it).
QImage appIconImage(int size);

// The same drawing as an SVG document of size x size units, for the installed scalable icon.
std::string appIconSvg(int size);

}  // namespace tembrix
