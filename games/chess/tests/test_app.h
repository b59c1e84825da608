#pragma once
// One QApplication for all cases of a test program, created on first use
// (the offscreen platform unless the environment chooses another).
#include <QApplication>

QApplication& TestApp();
