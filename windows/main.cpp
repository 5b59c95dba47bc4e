// Tumbleload: refills music players with a fresh random selection from a music library.
#include "windows/Program.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return tl::RunProgram(app);
}
