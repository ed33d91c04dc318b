#include "shell/mainwindow.h"

void MainWindow::fillErrorStringMaps() { }
