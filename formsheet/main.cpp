/*
 * Hands the command line to WinMain and returns its exit code.
 */
#include "formsheet/SheetApp.h"

int main(int argc, char** argv)
{
    return formsheet::WinMain(argc, argv);
}
