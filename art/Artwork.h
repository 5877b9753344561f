#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures drawn by draw.sh and compiled into the program.
namespace art {

QIcon programIcon();
QPixmap bannerPicture();
QPixmap aboutPicture();

} // namespace art
