/*
 * Hands the command line to entrydesk::WinMain and returns its result.
 */
#include "entrydesk/EntryApp.h"

int main(int argc, char** argv)
{
    return entrydesk::WinMain(argc, argv);
}
