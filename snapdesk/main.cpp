/*
 * Hands the command line to snapdesk::WinMain and returns its exit code.
 */
#include "snapdesk/shell/AppForms.h"

int main(int argc, char** argv)
{
    return snapdesk::WinMain(argc, argv);
}
