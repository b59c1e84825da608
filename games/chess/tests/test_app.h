#pragma once
// One QApplication for all cases of a test program, created on first use
// (the offscreen platform unless the environment chooses another).
#include <QApplication>
#include <filesystem>

QApplication& TestApp();

// Makes a folder of this process's own, removed when the program ends, the
// working folder and returns it. The program reads and writes its files there
// ("chess.dat", "mydata.dat"), and other test processes run beside this one.
std::filesystem::path UseOwnWorkingFolder();
